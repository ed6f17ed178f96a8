/*
 * These tests run the sorvhelpctl program as a child process and compare its exit status, its two
 * output streams and the files it leaves. The fixture gives each test three folders and passes
 * them to the child through its environment; a test then arranges settings, a command file, a
 * presence marker or a held lock, runs the tool and looks at the result. The viewer's side is
 * played by a lock the test holds itself, by helper objects, or by a shell script the tool
 * launches. Rows of one table share the fixture's folders, so loops whose rows leave files behind
 * clear them before the next row.
 */
#include "host_test_support.h"

#include "common/file_access.h"
#include "host/sorvhelpctl_commands.h"
#include "settings/install_locations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sys/types.h>

#include <filesystem>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

using Names = std::vector<std::string>;

// Gives the whole expected error output, prefix and line end included, so callers can compare it
// exactly. The folder has to be passed as setup stores it: with its trailing separator if one was
// given, and already absolute if it was relative.
std::string NoManualWarning(const std::string& programDir) {
    return "sorvhelpctl: warning: the program folder " + programDir +
           " holds the manual in neither language (no DataFR/Aide/FR500.htm, no "
           "DataEN/Help/EN500.htm), so the viewer will show the maker's online manual\n";
}
using Environment = std::map<std::string, std::optional<std::string>>;

// Splits at line ends; a final line end adds no empty last line. "a\nb\n" gives two lines, and
// empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Each test has its own configuration, data and tool folders. The viewer override always points
// into the tool folder, so no test ever starts a real viewer.
class SorvhelpctlTest : public ::testing::Test {
  protected:
    void SetUp() override { AdoptOrphans(); }
    void TearDown() override { ReapEnded(); }

    // Entries in `changes` win over the three defaults, and an entry without a value stands for a
    // variable that is not set at all. `program` becomes the first argument; a test passes its own
    // path when it runs a copy of the tool from another folder.
    ProgramRun RunTool(std::vector<std::string> arguments, const Environment& changes = {},
                       const std::string& program = SORVHELPCTL_PATH) {
        // HOME lies below the test's own folder too, so a lookup that falls back from
        // XDG_CONFIG_HOME to HOME cannot reach the settings of whoever runs the tests.
        Environment environment = {{"XDG_CONFIG_HOME", Config.Path},
                                   {"HOME", Config.File("home")},
                                   {"SORVHELP_VIEWER", Tools.File("no-viewer")}};
        // Assigning through the index both replaces a default, such as SORVHELP_VIEWER, and adds a
        // new name, such as PATH. An insert would keep the default and lose the change.
        for (const auto& [name, value] : changes) {
            environment[name] = value;
        }
        arguments.insert(arguments.begin(), program);
        return RunProgram(arguments, environment);
    }

    // Writes the file directly instead of running `setup`, so a test can name a data folder that
    // `setup` would create or refuse. The status test expects the fixed program folder /opt/p in
    // its output.
    void SetUpSettings(const std::string& dataDir) {
        Config.Write("MORVELA/Sorvanta 3.4.conf", "ProgramDir=/opt/p\nDataDir=" + dataDir + "\n");
    }

    // Has to stay the same path that SetUpSettings writes, since the expected messages quote it in
    // full.
    std::string SettingsFile() const { return Config.File("MORVELA/Sorvanta 3.4.conf"); }

    // A stand-in viewer: records who it is and how it was started, holds the data folder and
    // raises the presence marker, takes one command as the viewer does, then ends by itself.
    void WriteFakeViewer(const std::string& name, const std::string& label) {
        // The label names the record file in the tool folder; the command the script took goes to
        // the same name with ".taken" added. Different labels let a test see which of several
        // scripts was started.
        const std::string record = Tools.File(label);
        // The record holds the process id, the argument count, the session id (field 6 of
        // /proc/PID/stat) and the targets of descriptors 0 to 2. It is written under a temporary
        // name and then renamed, so a test polling for it never reads half a record. Descriptor 9
        // keeps the lock until the script ends, and a second copy that cannot get the lock leaves
        // at once. The loop waits at least 300 times 10 ms, about 3 s, for a command. The paths
        // stand in single quotes, so they must not contain one.
        WriteScript(Tools, name, "record='" + record + "'\ndata='" + Data.Path + "'\n" + R"SH(
echo "$$ $# $(cut -d' ' -f6 /proc/$$/stat) $(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)" > "$record.tmp"
mv "$record.tmp" "$record"
exec 9>>"$data/.HelpViewer.lock"
flock -n 9 || exit 0
: > "$data/HelpRunning.dat"
i=0
while [ ! -e "$data/CmdHelp.dat" ] && [ $i -lt 300 ]; do sleep 0.01; i=$((i+1)); done
cat "$data/CmdHelp.dat" > "$record.taken" && rm -f "$data/CmdHelp.dat"
rm -f "$data/HelpRunning.dat"
)SH");
    }

    // Ends the fake viewer that left this record and checks how it was started.
    void CheckFakeViewerRun(const std::string& label) {
        // The record appears by a rename, so once it exists it is complete. A failed ASSERT here
        // leaves only this helper; the calling test goes on.
        ASSERT_TRUE(WaitUntil([&] { return Tools.Exists(label); }, 2s)) << label;
        std::istringstream fields(Tools.Read(label));
        pid_t pid = 0;
        std::string arguments, session, input, output, error;
        fields >> pid >> arguments >> session >> input >> output >> error;
        // A record that cannot be parsed leaves the pid at 0. It must not go further, because a
        // signal sent to process 0 reaches the sender's own process group.
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(EndProcess(pid, 2s));
        // The viewer gets no arguments: the page to show travels through CmdHelp.dat, not through
        // the command line.
        EXPECT_EQ(arguments, "0");
        // A session id equal to the process id means the viewer leads a session of its own, so it
        // is detached from the tool's session and terminal. For process 4242 the field must read
        // 4242.
        EXPECT_EQ(session, std::to_string(pid));
        // A viewer that kept the tool's streams would hold them open after the tool has ended, and
        // a caller reading the tool's output to its end would go on waiting for the viewer.
        EXPECT_EQ(input, "/dev/null");
        EXPECT_EQ(output, "/dev/null");
        EXPECT_EQ(error, "/dev/null");
    }

    // Serves as XDG_CONFIG_HOME; the settings file lies below it in MORVELA.
    TempFolder Config;
    // Serves as DataDir, where the command file, the presence marker and the lock files meet.
    // Nothing else is put here, so tests can compare its complete list of names.
    TempFolder Data;
    TempFolder Tools;
};

// The tool's current folder for the scope.
class ScopedCurrentFolder {
  public:
    // `Before` is initialised ahead of the body, so it holds the old folder when the change is
    // made. The current folder belongs to the whole process and is inherited by the programs it
    // starts, which is how it reaches the tool.
    explicit ScopedCurrentFolder(const std::string& folder)
        : Before(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    // Runs also when an ASSERT leaves the test early, so later tests in the same process do not
    // start in a folder that has been removed.
    ~ScopedCurrentFolder() { std::filesystem::current_path(Before); }

  private:
    std::filesystem::path Before;
};

// A round trip: the tool writes the settings in its own process and the test reads them back with
// LookUpInstallLocations. All rows write the same file, so each also checks that `setup` replaces
// what the row before it stored.
TEST_F(SorvhelpctlTest, SetupWritesWhatTheViewerReadsBack) {
    // 499 bytes, in names a file system takes.
    std::string longData = Data.Path;
    // Each pass adds a separator and at most 200 letters, which keeps each name under the usual
    // 255-byte limit. The 498 leaves room for the separator: from a path of 20 bytes the length
    // goes to 221, then 422, and the last pass adds 1 + 76 to reach 499.
    while (longData.size() < 499) {
        longData += "/" + std::string(std::min<std::size_t>(200, 498 - longData.size()), 'd');
    }
    struct Row {
        const char* Name;
        std::string ProgramDir;
        std::string DataDir;
        // What the settings must hold afterwards. It differs from the value given only where that
        // value was relative.
        std::string StoredProgramDir;
        std::string StoredDataDir;
        // True when the data folder is not there before the run. The tool reports a folder it
        // makes, and prints nothing about one it found.
        bool Created;
    };
    // The word after an option is its value even when it looks like an option: "--data-dir" is
    // stored as a folder of that name below the current one. "./prog/../prog" is shortened to
    // "prog" although no such folder exists. Trailing separators stay, and so do bytes that are
    // not valid UTF-8.
    const Row rows[] = {
        {"blanks and trailing separators", "/opt/Sorvanta 3.4/", Data.Path + "/",
         "/opt/Sorvanta 3.4/", Data.Path + "/", false},
        {"non-ASCII bytes", "/opt/\xc3\xa9l\xc3\xa8ve", Data.File("\xe6\x97\xa5\xff"),
         "/opt/\xc3\xa9l\xc3\xa8ve", Data.File("\xe6\x97\xa5\xff"), true},
        {"a value starting like an option", "--data-dir", Data.Path, Tools.File("--data-dir"),
         Data.Path, false},
        {"499 bytes", "/" + std::string(498, 'p'), longData, "/" + std::string(498, 'p'), longData,
         true},
        {"relative folders, made absolute", "./prog/../prog", "data", Tools.File("prog"),
         Tools.File("data"), true},
    };
    // This sets the variable in the test process itself, for LookUpInstallLocations below. The
    // tool gets the same value separately, through RunTool.
    ScopedVariable configHome("XDG_CONFIG_HOME", Config.Path);
    // The relative rows are resolved against this folder, so their expected values are built with
    // Tools.File.
    const ScopedCurrentFolder inTools(Tools.Path);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const ProgramRun run =
            RunTool({"setup", "--program-dir", row.ProgramDir, "--data-dir", row.DataDir});
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Out, row.Created
                               ? "sorvhelpctl: created the data folder " + row.StoredDataDir + "\n"
                               : "");
        // None of these program folders holds a manual.
        EXPECT_EQ(run.Err, NoManualWarning(row.StoredProgramDir));
        const InstallLocations read = LookUpInstallLocations();
        EXPECT_EQ(read.ProgramDir, row.StoredProgramDir);
        EXPECT_EQ(read.DataDir, row.StoredDataDir);
        EXPECT_TRUE(std::filesystem::is_directory(row.StoredDataDir));
    }
    // MORVELA is the only entry at the top of the configuration folder, so nothing temporary was
    // left beside it.
    EXPECT_EQ(Config.Names(), Names{"MORVELA"});
    // Only the data folder is made: the program folder is the host's installation.
    EXPECT_FALSE(Tools.Exists("prog"));
}

// The settings are written either way; the warning says what the viewer will show instead.
TEST_F(SorvhelpctlTest, SetupWarnsWhenTheProgramFolderHoldsTheManualInNeitherLanguage) {
    struct Row {
        const char* Name;
        std::vector<std::string> Files;
        bool Warned;
    };
    // One language is enough to avoid the warning. Writing "FR500.htm/x" makes FR500.htm a folder,
    // so a check for mere existence would pass where a regular file is needed.
    const Row rows[] = {
        {"both languages", {"DataFR/Aide/FR500.htm", "DataEN/Help/EN500.htm"}, false},
        {"French only", {"DataFR/Aide/FR500.htm"}, false},
        {"English only", {"DataEN/Help/EN500.htm"}, false},
        {"folders without their probe page",
         {"DataFR/Aide/FR001.htm", "DataEN/Help/EN001.htm"},
         true},
        {"probe pages that are folders",
         {"DataFR/Aide/FR500.htm/x", "DataEN/Help/EN500.htm/x"},
         true},
        {"an empty folder", {}, true},
    };
    ScopedVariable configHome("XDG_CONFIG_HOME", Config.Path);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // A new folder for each row, so pages written for an earlier row cannot satisfy the check
        // for a later one. The data folder exists all along, which is why the standard output
        // stays empty.
        const TempFolder program;
        for (const std::string& file : row.Files) {
            program.Write(file, "<html></html>");
        }
        const ProgramRun run =
            RunTool({"setup", "--program-dir", program.Path, "--data-dir", Data.Path});
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, row.Warned ? NoManualWarning(program.Path) : "");
        EXPECT_EQ(LookUpInstallLocations().ProgramDir, program.Path);
    }
}

// The data folder is tested before anything is stored: after each refusal the configuration folder
// is still empty. These failures exit with 1, as they depend on the state of the disk; errors in
// the arguments themselves exit with 2.
TEST_F(SorvhelpctlTest, SetupRefusesWhatCannotBeADataFolder) {
    Tools.Write("a-file", "");
    struct Row {
        const char* Name;
        std::string DataDir;
        std::string Message;
    };
    // The first message is the tool's own wording; the other two end with the system's error text
    // for the step that failed.
    const Row rows[] = {
        {"a file", Tools.File("a-file"),
         "the data folder " + Tools.File("a-file") + " is a regular file, not a folder"},
        {"below a file", Tools.File("a-file/data"),
         "cannot create the data folder " + Tools.File("a-file/data") + ": Not a directory"},
        // Even root can write nothing there.
        {"a folder where nothing can be written", "/proc",
         "nothing can be written in the data folder /proc: No such file or directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const ProgramRun run = RunTool({"setup", "--program-dir", "/p", "--data-dir", row.DataDir});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err, "sorvhelpctl: " + row.Message + "\n");
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(Config.Names(), Names{});
    }
}

// The settings are valid and the data folder exists, so the arguments alone can cause the failure.
// The checks after each run show that the whole command line is judged before the tool acts on any
// of it.
TEST_F(SorvhelpctlTest, ArgumentErrorsExitWithUsage) {
    SetUpSettings(Data.Path);
    // One separator and 499 letters make 500 bytes, the first length refused; the setup test above
    // stores 499.
    const std::string long500 = "/" + std::string(499, 'x');
    struct Row {
        const char* Name;
        std::vector<std::string> Arguments;
        // The text between the "sorvhelpctl: " prefix and the hint; the comparison below adds
        // both.
        std::string Message;
        // The command whose help the hint names; the tool's when empty.
        std::string Help;
    };
    // The numeric rows sit just outside the limits: 32768 for a page, -32769 for an anchor, 65536
    // for flags. Flags accept signed and unsigned 16-bit values, hence -32768..65535. A number too
    // large for 64 bits is still reported as out of range with its digits intact, not as something
    // that is no number. Words after a complete command count too: `show --page 1 close` must not
    // send page 1.
    const Row rows[] = {
        {"no command", {}, "no command given", ""},
        {"unknown command", {"open"}, "unknown command 'open'", ""},
        {"two commands", {"show", "--page", "1", "close"}, "unexpected argument 'close'", "show"},
        {"unknown option",
         {"show", "--page", "1", "--colour", "red"},
         "unknown option '--colour' for show",
         "show"},
        {"option of another command",
         {"close", "--page", "1"},
         "unknown option '--page' for close",
         "close"},
        {"stray argument", {"status", "now"}, "unexpected argument 'now'", "status"},
        {"show without page", {"show", "--lang", "fr"}, "show needs --page", "show"},
        {"missing value", {"show", "--page"}, "--page needs a value", "show"},
        {"value given to a flag",
         {"show", "--page", "1", "--start=yes"},
         "--start takes no value",
         "show"},
        {"option given twice",
         {"show", "--page", "1", "--page=2"},
         "--page is given twice",
         "show"},
        {"not a number", {"show", "--page", "1x"}, "--page: '1x' is not a decimal number", "show"},
        {"empty value", {"show", "--page="}, "--page needs a value", "show"},
        {"two signs", {"show", "--page", "+-3"}, "--page: '+-3' is not a decimal number", "show"},
        {"hexadecimal",
         {"show", "--page", "0x10"},
         "--page: '0x10' is not a decimal number",
         "show"},
        {"page above 16 bits",
         {"show", "--page", "32768"},
         "--page: 32768 is outside -32768..32767",
         "show"},
        {"anchor below 16 bits",
         {"show", "--page", "1", "--anchor", "-32769"},
         "--anchor: -32769 is outside -32768..32767",
         "show"},
        {"flags beyond an unsigned word",
         {"show", "--page", "1", "--flags", "65536"},
         "--flags: 65536 is outside -32768..65535",
         "show"},
        {"beyond 64 bits",
         {"show", "--page", "99999999999999999999"},
         "--page: 99999999999999999999 is outside -32768..32767",
         "show"},
        {"unknown language",
         {"show", "--page", "1", "--lang", "de"},
         "--lang: 'de' is neither fr, en nor a decimal number",
         "show"},
        {"language number out of range",
         {"show", "--page", "1", "--lang", "40000"},
         "--lang: 40000 is outside -32768..32767",
         "show"},
        {"negative timeout",
         {"close", "--timeout", "-1"},
         "--timeout: '-1' is not a number of seconds from 0 to 86400",
         "close"},
        {"timeout word",
         {"close", "--timeout", "soon"},
         "--timeout: 'soon' is not a number of seconds from 0 to 86400",
         "close"},
        {"timeout too long",
         {"show", "--page", "1", "--timeout", "86401"},
         "--timeout: '86401' is not a number of seconds from 0 to 86400",
         "show"},
        {"setup without data folder",
         {"setup", "--program-dir", "/p"},
         "setup needs --data-dir",
         "setup"},
        {"setup folder of 500 bytes",
         {"setup", "--program-dir", "/p", "--data-dir", long500},
         "DataDir has 500 bytes; the viewer reads at most 499",
         "setup"},
        {"setup folder with a line end",
         {"setup", "--program-dir", "/p\n", "--data-dir", "/d"},
         "ProgramDir holds a line end or a zero byte, which the settings file cannot keep",
         "setup"},
        {"setup empty folder",
         {"setup", "--program-dir", "/p", "--data-dir="},
         "--data-dir needs a value",
         "setup"},
        {"help for an unknown command", {"help", "open"}, "unknown command 'open'", ""},
        {"help for two commands", {"help", "show", "close"}, "unexpected argument 'close'", ""},
    };
    // Read once before the loop; the `setup` rows are the ones that would change the file if an
    // argument error were noticed too late.
    const std::string settings = Config.Read("MORVELA/Sorvanta 3.4.conf");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const ProgramRun run = RunTool(row.Arguments);
        EXPECT_EQ(run.ExitCode, 2);
        // With Help set to "show" the hint reads "Try 'sorvhelpctl show --help'."; with an empty
        // Help it reads "Try 'sorvhelpctl --help'."
        EXPECT_EQ(run.Err, "sorvhelpctl: " + row.Message + "\nTry 'sorvhelpctl " +
                               (row.Help.empty() ? "" : row.Help + " ") + "--help'.\n");
        EXPECT_EQ(run.Out, "");
        // An empty folder shows that no CmdHelp.dat was written, so a viewer started later finds
        // no half-understood command.
        EXPECT_EQ(Data.Names(), Names{});
        EXPECT_EQ(Config.Read("MORVELA/Sorvanta 3.4.conf"), settings);
    }
}

// Each command's help comes from the table the manual page is made of.
TEST_F(SorvhelpctlTest, HelpAndVersionPrintAndSucceed) {
    // The expectations are built from the tool's own table, so a command or option added there is
    // checked without a change to this test.
    const std::vector<sorvhelp::host::cli::CommandText>& commands = sorvhelp::host::cli::Commands();
    struct Row {
        std::string Name;
        std::vector<std::string> Arguments;
        std::vector<std::string> Shown;
    };
    // The second row, `--help`, is extended by its index in the loop below, so it has to stay in
    // that place.
    std::vector<Row> rows = {{"version", {"--version"}, {"sorvhelpctl 3.4.0\n"}},
                             {"tool", {"--help"}, {"Usage:\n", "Exit status: 0 done"}},
                             {"tool, short", {"-h"}, {"Usage:\n"}},
                             {"tool, help", {"help"}, {"Usage:\n", "Exit status: 0 done"}}};
    for (const auto& command : commands) {
        // The line end, the two blanks and the blank after the name tie the match to an entry of
        // the command list; the bare word could also occur in running text. The row is reached by
        // index because push_back may move the rows and would leave a reference dangling.
        rows[1].Shown.push_back("\n  " + std::string(command.Name) + " ");
        // The summary is searched for as one piece, so it has to fit on its line without being
        // wrapped.
        rows[1].Shown.push_back(std::string(command.Summary));
        Row help{std::string(command.Name),
                 {std::string(command.Name), "--help"},
                 {"\nUsage:\n  sorvhelpctl " + std::string(command.Name)}};
        for (const auto& option : command.Options) {
            help.Shown.push_back("\n  " + std::string(option.Name));
        }
        // A copy goes into the table, so the same object can be changed for the second spelling.
        // `show --help` and `help show` thus have to print the same options.
        rows.push_back(help);
        help.Name = "help " + help.Name;
        help.Arguments = {"help", std::string(command.Name)};
        rows.push_back(help);
        // Help wins over what else is given.
        rows.push_back({std::string(command.Name) + " among errors",
                        {std::string(command.Name), "--help", "--no-such-option"},
                        {"\nUsage:\n  sorvhelpctl " + std::string(command.Name)}});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const ProgramRun run = RunTool(row.Arguments);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Err, "");
        for (const std::string& shown : row.Shown) {
            EXPECT_NE(run.Out.find(shown), std::string::npos) << shown << "\n" << run.Out;
        }
        // Keeps the text within an 80-column terminal. The limit counts bytes, so a non-ASCII
        // character uses up more than one.
        for (const std::string& line : Lines(run.Out)) {
            EXPECT_LE(line.size(), 79u) << line;
        }
    }
}

// What a command's help says of its options is about that command's own.
TEST_F(SorvhelpctlTest, EachCommandsHelpSpeaksOfItsOwnOptions) {
    struct Row {
        const char* Command;
        std::vector<std::string> Shown;
        std::vector<std::string> NotShown;
    };
    // Phrases are matched as plain substrings, so "start" in the row for close also rules out
    // words such as "started". Empty lists mean there is nothing to look for on that side.
    const Row rows[] = {
        {"show",
         {"its start with --start included", "--flags is a 16-bit word", "after '=' (--page=N)"},
         {}},
        {"close", {"after '=' (--timeout=SECONDS)"}, {"start", "--flags", "Numbers are"}},
        {"setup", {"after '=' (--program-dir=DIR)"}, {"--flags", "Numbers are"}},
        {"status", {}, {"--flags", "Options take"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Command);
        const ProgramRun run = RunTool({row.Command, "--help"});
        EXPECT_EQ(run.ExitCode, 0);
        // The words with single blanks between them, so that a phrase is found across lines.
        std::string text;
        std::istringstream words(run.Out);
        // The extraction splits at blanks and line ends alike, so "16-bit" at the end of one line
        // and "word" on the next come out as "16-bit word".
        for (std::string word; words >> word;) {
            text += (text.empty() ? "" : " ") + word;
        }
        for (const std::string& shown : row.Shown) {
            EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << run.Out;
        }
        for (const std::string& hidden : row.NotShown) {
            EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << "\n" << run.Out;
        }
    }
}

// A show command is written as "1", language, page, anchor and flags; close is just "2". `--page
// 15 --anchor 3` becomes "1 2 15 3 0", with English (2) as the language and 0 as the flags when
// they are not given.
TEST_F(SorvhelpctlTest, ShowAndCloseWriteTheCommandTheViewerTakes) {
    SetUpSettings(Data.Path);
    struct Row {
        std::vector<std::string> Arguments;
        std::string Command;
    };
    // fr becomes 1 and en 2, in either case of letters, while a numeric language passes unchanged.
    // "+4" loses its sign. Flags of 40000 stay 40000 and are not folded to the signed value
    // -25536.
    const Row rows[] = {
        {{"show", "--page", "15", "--anchor", "3"}, "1 2 15 3 0"},
        {{"show", "--page=0", "--lang", "fr"}, "1 1 0 0 0"},
        {{"show", "--page", "-5", "--lang", "7", "--flags", "6", "--anchor", "-32768"},
         "1 7 -5 -32768 6"},
        {{"show", "--flags=-32768", "--lang", "EN", "--page", "32767", "--timeout", "2.5"},
         "1 2 32767 0 -32768"},
        {{"show", "--page", "+4", "--lang", "-3"}, "1 -3 4 0 0"},
        {{"show", "--page", "1", "--flags", "40000"}, "1 2 1 0 40000"},
        {{"close"}, "2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Command);
        // Has to exist before the tool runs, because the tool reports success only once the
        // command has been taken. Each row gets a new viewer, so Taken() holds that row's command
        // alone.
        FakeViewer viewer(Data.Path);
        const ProgramRun run = RunTool(row.Arguments);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(viewer.Taken(), Names{row.Command});
        // The command file is gone and no temporary file is left; only the lock file stays.
        EXPECT_EQ(Data.Names(), Names{".HelpViewer.lock"});
    }
}

// No viewer holds the folder here. A plain `show` would fail in that state, but with --no-wait the
// command is written for a viewer to find later and the run succeeds.
TEST_F(SorvhelpctlTest, NoWaitLeavesTheCommandInPlace) {
    SetUpSettings(Data.Path);
    const ProgramRun run = RunTool({"show", "--page", "4", "--no-wait"});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(Data.Names(), Names{"CmdHelp.dat"});
    // The content is compared whole: there is no line end after the last number.
    EXPECT_EQ(Data.Read("CmdHelp.dat"), "1 2 4 0 0");
}

// A viewer that holds the data folder but takes nothing, as one that is still starting.
TEST_F(SorvhelpctlTest, CommandsNotTakenInTimeFail) {
    SetUpSettings(Data.Path);
    int error = 0;
    // Held by the test itself until it ends, so each row sees a live viewer that never reads its
    // command. The wait of 0 ms means the lock must be free at the first try.
    const std::optional<FileLock> starting =
        FileLock::Acquire(Data.File(".HelpViewer.lock"), 0ms, error);
    ASSERT_TRUE(starting);
    const std::string commandFile = Data.File("CmdHelp.dat");
    // Which of the two endings appears depends on the marker: the lock proves that a viewer runs,
    // and the text adds when HelpRunning.dat is missing.
    const std::string absent = "a viewer runs (without HelpRunning.dat) but does not take commands";
    const std::string stale = "a viewer runs but does not take commands";
    struct Row {
        const char* Name;
        std::vector<std::string> Arguments;
        bool Marker;
        // A command already in the file before the tool runs.
        std::optional<std::string> Pending;
        std::string Message;
        // What the file must hold afterwards. The tool takes back a command of its own that was
        // not taken, but leaves an earlier one untouched, as it belongs to another sender.
        std::optional<std::string> Left;
    };
    // The timeout limits both waits: the one for an earlier command to go and the one for the
    // tool's own to be taken. --no-wait drops only the second, so with a timeout of 0 a pending
    // command still makes the run fail.
    const Row rows[] = {
        {"show, no viewer",
         {"show", "--page", "2", "--timeout", "0.2"},
         false,
         std::nullopt,
         "the command was not taken within 0.2 s and was withdrawn; " + absent,
         std::nullopt},
        {"close, with the marker",
         {"close", "--timeout=0.2"},
         true,
         std::nullopt,
         "the command was not taken within 0.2 s and was withdrawn; " + stale,
         std::nullopt},
        {"earlier command pending",
         {"close", "--timeout", "0.1"},
         false,
         "1 1 3 0 0",
         "an earlier command in " + commandFile +
             " was still pending after 0.1 s, so none was sent; " + absent,
         "1 1 3 0 0"},
        {"earlier command pending, not waiting",
         {"show", "--page", "1", "--no-wait", "--timeout", "0"},
         true,
         "2",
         "an earlier command in " + commandFile +
             " was still pending after 0 s, so none was sent; " + stale,
         "2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Removing a file that is not there is no error, so the first row needs no special case.
        // The lock file stays because the test still holds it.
        std::filesystem::remove(Data.File("HelpRunning.dat"));
        std::filesystem::remove(commandFile);
        if (row.Marker) {
            Data.Write("HelpRunning.dat", "");
        }
        if (row.Pending) {
            Data.Write("CmdHelp.dat", *row.Pending);
        }
        const ProgramRun run = RunTool(row.Arguments);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err, "sorvhelpctl: " + row.Message + "\n");
        EXPECT_EQ(run.Out, "");
        // Keeps a missing file apart from an empty one, which a plain read into a string might
        // not.
        const std::optional<std::string> left =
            Data.Exists("CmdHelp.dat") ? std::optional(Data.Read("CmdHelp.dat")) : std::nullopt;
        EXPECT_EQ(left, row.Left);
        // One name for the lock file, plus the marker and the command left over where the row has
        // them. The close row with the marker gives 1 + 1 + 0 = 2, the last row 3. A forgotten
        // temporary file would raise the count.
        EXPECT_EQ(Data.Names().size(), 1u + (row.Marker ? 1u : 0u) + (row.Left ? 1u : 0u));
    }
}

// With no viewer holding the data folder and no host starting one, nothing is waited for: close
// has what it asked for, show is told to start one; the files a killed viewer left are read as no
// viewer.
TEST_F(SorvhelpctlTest, NoViewerIsAnsweredAtOnce) {
    SetUpSettings(Data.Path);
    const std::string nothingSent = "no viewer runs (no HelpRunning.dat), so nothing was sent";
    struct Row {
        const char* Name;
        // What a killed viewer left in the data folder.
        std::vector<std::string> Left;
        std::vector<std::string> Arguments;
        int ExitCode;
        std::string Out;
        std::string Err;
    };
    // The same situation is a success for close, told on the standard output, and a failure for
    // show, told on the error output. In the third row both files exist but nobody holds the lock,
    // so the lock and not the file names must decide whether a viewer runs.
    const Row rows[] = {
        {"close", {}, {"close"}, 0, "sorvhelpctl: " + nothingSent + "\n", ""},
        {"close, not waiting",
         {},
         {"close", "--no-wait"},
         0,
         "sorvhelpctl: " + nothingSent + "\n",
         ""},
        {"close, files of a killed viewer",
         {"HelpRunning.dat", ".HelpViewer.lock"},
         {"close"},
         0,
         "sorvhelpctl: no viewer runs: HelpRunning.dat is stale, left by a viewer that ended, so "
         "nothing was sent\n",
         ""},
        {"show",
         {},
         {"show", "--page", "3"},
         1,
         "",
         "sorvhelpctl: " + nothingSent + "; add --start to start one\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        for (const std::string& name : Data.Names()) {
            std::filesystem::remove(Data.File(name));
        }
        for (const std::string& name : row.Left) {
            Data.Write(name, "");
        }
        // Taken after the leftovers are in place and compared after the run. In the rows that
        // start empty, merely asking whether a viewer runs must therefore not leave a lock file
        // behind.
        const Names before = Data.Names();
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun run = RunTool(row.Arguments);
        // Far under the 5 s default timeout the tool would wait out on a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(run.ExitCode, row.ExitCode);
        EXPECT_EQ(run.Out, row.Out);
        EXPECT_EQ(run.Err, row.Err);
        EXPECT_EQ(Data.Names(), before);
    }
}

// A viewer still starting, or one another host is starting, is waited for and takes the command.
TEST_F(SorvhelpctlTest, AViewerOnItsWayIsWaitedFor) {
    SetUpSettings(Data.Path);
    using By = ComingViewer::StartedBy;
    struct Row {
        const char* Name;
        By StartedBy;
        std::vector<std::string> Arguments;
    };
    // The two kinds of arrival need different signs: a viewer that is itself starting, and a host
    // that is about to start one.
    const Row rows[] = {
        {"close, a viewer starting", By::Itself, {"close"}},
        {"show, a viewer starting", By::Itself, {"show", "--page", "3"}},
        {"show, a host starting one", By::AnotherHost, {"show", "--page", "3"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        for (const std::string& name : Data.Names()) {
            std::filesystem::remove(Data.File(name));
        }
        // Made before the clock starts and before the tool runs, so the tool already finds signs
        // of the coming viewer and does not answer at once that none runs.
        ComingViewer viewer(Data.Path, row.StartedBy, 300ms);
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun run = RunTool(row.Arguments);
        const auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "");
        // Shows that the tool really waited. The bound lies 50 ms under the viewer's 300 ms
        // because the clock is read only after the viewer object has been made.
        EXPECT_GE(spent, 250ms);
        // Exactly one command arrives: waiting must not lead to a second copy being sent.
        EXPECT_EQ(viewer.Taken().size(), 1u);
    }
}

// Each failure comes from reading the settings or looking at the folder they name, before any
// command is written. The fixture's own data folder must stay empty throughout.
TEST_F(SorvhelpctlTest, CommandsNeedAConfiguredDataFolder) {
    struct Row {
        const char* Name;
        // Without a value no settings file is written at all, which differs from a file that lacks
        // the DataDir line.
        std::optional<std::string> Settings;
        Environment Changes;
        std::vector<std::string> Arguments;
        std::string Message;
    };
    // The overlong value has 1 + 499 = 500 bytes; `setup` refuses it, so the file is written by
    // hand. The missing-folder row passes --start, and the message is about the folder: it is
    // checked before a viewer is looked for, and it is not created.
    const Row rows[] = {
        {"no settings file",
         std::nullopt,
         {},
         {"show", "--page", "1"},
         "there is no settings file " + SettingsFile() + "; run 'sorvhelpctl setup' first"},
        {"no data folder in the settings",
         "ProgramDir=/p\n",
         {},
         {"close"},
         "no readable DataDir is set in " + SettingsFile() + "; run 'sorvhelpctl setup' first"},
        {"data folder too long for the viewer",
         "DataDir=/" + std::string(499, 'd') + "\n",
         {},
         {"close"},
         "no readable DataDir is set in " + SettingsFile() + "; run 'sorvhelpctl setup' first"},
        {"data folder missing",
         "DataDir=" + Data.File("gone") + "\n",
         {},
         {"show", "--page", "1", "--start"},
         "the data folder " + Data.File("gone") + " does not exist"},
        {"data folder a file",
         "DataDir=" + Config.File("home") + "\n",
         {},
         {"close"},
         "the data folder " + Config.File("home") + " is a regular file, not a folder"},
        {"no configuration folder",
         std::nullopt,
         {{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}},
         {"close"},
         "neither XDG_CONFIG_HOME nor HOME is set, so there are no settings"},
    };
    // A regular file for the row whose DataDir is no folder. It is also the path HOME points to,
    // which does not matter while XDG_CONFIG_HOME is set.
    Config.Write("home", "");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        std::filesystem::remove_all(Config.File("MORVELA"));
        if (row.Settings) {
            Config.Write("MORVELA/Sorvanta 3.4.conf", *row.Settings);
        }
        const ProgramRun run = RunTool(row.Arguments, row.Changes);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err, "sorvhelpctl: " + row.Message + "\n");
        EXPECT_EQ(Data.Names(), Names{});
    }
}

TEST_F(SorvhelpctlTest, StatusPrintsWhatTheViewerWouldFind) {
    const std::string header = "Settings file: " + SettingsFile() + "\n";
    // `Folder` puts a directory where the command file belongs; status must not count that as a
    // pending command.
    enum class Pending { None, Command, Folder };
    struct Row {
        const char* Name;
        std::optional<std::string> DataDir;
        // Marker and Live are set independently, because the file can outlast its viewer and a
        // viewer can hold the lock without the file. The four combinations give the four texts:
        // absent, present, stale, and held without a marker.
        bool Marker;
        bool Live;
        Pending Command;
        std::string Out;
    };
    const std::string folders = header + "ProgramDir: /opt/p\nDataDir: " + Data.Path + "\n";
    // The row whose data folder is a file names the settings file itself, as that surely exists
    // when the tool reads it.
    const Row rows[] = {
        {"not set up", std::nullopt, false, false, Pending::None,
         header + "ProgramDir: (not set)\nDataDir: (not set)\n"
                  "Presence marker: unknown (no data folder)\n"
                  "Pending command: unknown (no data folder)\n"},
        {"data folder missing", Data.File("gone"), false, false, Pending::None,
         header + "ProgramDir: /opt/p\nDataDir: " + Data.File("gone") +
             " (does not exist)\nPresence marker: unknown (no data folder)\n"
             "Pending command: unknown (no data folder)\n"},
        {"data folder a file", Config.File("MORVELA/Sorvanta 3.4.conf"), false, false,
         Pending::None,
         header + "ProgramDir: /opt/p\nDataDir: " + SettingsFile() +
             " (is a regular file, not a folder)\nPresence marker: unknown (no data folder)\n"
             "Pending command: unknown (no data folder)\n"},
        {"idle", Data.Path, false, false, Pending::None,
         folders + "Presence marker: absent (no viewer runs)\nPending command: none\n"},
        {"running, command pending", Data.Path, true, true, Pending::Command,
         folders + "Presence marker: present (a viewer runs)\n"
                   "Pending command: yes (CmdHelp.dat waits to be taken)\n"},
        {"viewer killed, command pending", Data.Path, true, false, Pending::Command,
         folders + "Presence marker: stale (present, but no viewer holds the data folder)\n"
                   "Pending command: yes (CmdHelp.dat waits to be taken)\n"},
        {"running without a marker, a folder in the way", Data.Path, false, true, Pending::Folder,
         folders +
             "Presence marker: absent (a viewer holds the data folder without one)\n"
             "Pending command: none (" +
             Data.File("CmdHelp.dat") + " is a folder, not a regular file)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        std::filesystem::remove_all(Config.File("MORVELA"));
        std::filesystem::remove(Data.File("HelpRunning.dat"));
        // Takes away a folder with contents as well as a file, whichever the row before left; a
        // plain remove fails on a folder that is not empty.
        std::filesystem::remove_all(Data.File("CmdHelp.dat"));
        if (row.DataDir) {
            SetUpSettings(*row.DataDir);
        }
        if (row.Marker) {
            Data.Write("HelpRunning.dat", "");
        }
        // Declared outside the `if` so that the lock is held while the tool runs. It is released
        // at the end of the row, which lets the next one start without a viewer.
        std::optional<FileLock> viewer;
        int error = 0;
        if (row.Live) {
            viewer = FileLock::Acquire(Data.File(".HelpViewer.lock"), 0ms, error);
            ASSERT_TRUE(viewer);
        }
        if (row.Command == Pending::Command) {
            Data.Write("CmdHelp.dat", "2");
        } else if (row.Command == Pending::Folder) {
            std::filesystem::create_directories(Data.File("CmdHelp.dat/inside"));
        }
        const ProgramRun run = RunTool({"status"});
        // The lock decides the status, not the marker: the killed viewer gives 3 although its
        // marker is there, and the one without a marker gives 0. Missing or unusable settings
        // count as no viewer, also 3.
        EXPECT_EQ(run.ExitCode, row.Live ? 0 : 3);
        EXPECT_EQ(run.Out, row.Out);
        EXPECT_EQ(run.Err, "");
    }
}

TEST_F(SorvhelpctlTest, StartLaunchesTheViewerWhenNoneRuns) {
    SetUpSettings(Data.Path);
    WriteFakeViewer("viewer", "run");
    struct Row {
        const char* Name;
        bool LeftByAKilledViewer;
    };
    const Row rows[] = {{"nothing there", false},
                        {"marker and lock file of a killed viewer", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // A record from the row before would satisfy the wait in CheckFakeViewerRun at once, with
        // the number of a process that has already ended.
        std::filesystem::remove(Tools.File("run"));
        if (row.LeftByAKilledViewer) {
            Data.Write("HelpRunning.dat", "");
            Data.Write(".HelpViewer.lock", "");
        }
        // The 3 s have to cover both the start of the script and the taking of the command.
        const ProgramRun run = RunTool({"show", "--page", "15", "--start", "--timeout", "3"},
                                       {{"SORVHELP_VIEWER", Tools.File("viewer")}});
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Err, "");
        // The tool can return as soon as the command file is gone, while the script still has its
        // marker to remove. This call therefore comes before the listing below, which expects no
        // marker.
        CheckFakeViewerRun("run");
        EXPECT_EQ(Tools.Read("run.taken"), "1 2 15 0 0");
        // The lock files stay for the next host and viewer; removed after use, they would not
        // exclude.
        EXPECT_EQ(Data.Names(), (Names{".HelpStart.lock", ".HelpViewer.lock"}));
    }
}

// With a viewer in place --start changes nothing: the command arrives just as it would without the
// option.
TEST_F(SorvhelpctlTest, StartLeavesARunningViewerAlone) {
    SetUpSettings(Data.Path);
    Data.Write("HelpRunning.dat", "");
    // The override names no executable: a start attempt would fail the command.
    FakeViewer viewer(Data.Path);
    const ProgramRun run = RunTool({"show", "--page", "15", "--start"});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(viewer.Taken(), Names{"1 2 15 0 0"});
}

TEST_F(SorvhelpctlTest, StartFailureSendsNothing) {
    SetUpSettings(Data.Path);
    struct Row {
        const char* Name;
        Environment Changes;
        std::string Message;
    };
    // Written as plain data without execute permission, which is where the "Permission denied" in
    // the second row comes from.
    Tools.Write("not-a-program", "plain text");
    // The first row relies on the override RunTool sets by default. The last gives a name without
    // a separator, which is looked up on PATH instead of being taken as a path; PATH is narrowed
    // to a folder that holds no such file.
    const Row rows[] = {
        {"override missing",
         {},
         "cannot start the viewer: SORVHELP_VIEWER names " + Tools.File("no-viewer") +
             ", which does not exist"},
        {"override no program",
         {{"SORVHELP_VIEWER", Tools.File("not-a-program")}},
         "cannot start the viewer " + Tools.File("not-a-program") + ": Permission denied"},
        {"bare override not on PATH",
         {{"SORVHELP_VIEWER", "no-viewer"}, {"PATH", Tools.Path}},
         "cannot start the viewer: SORVHELP_VIEWER names no-viewer, not found on PATH"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const ProgramRun run = RunTool({"show", "--page", "15", "--start"}, row.Changes);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err, "sorvhelpctl: " + row.Message + "\n");
        // The start lock is taken before the launch is tried, and its file stays. No CmdHelp.dat
        // is there, so a viewer started later does not show a page whose request was reported as
        // failed.
        EXPECT_EQ(Data.Names(), Names{".HelpStart.lock"});
    }
}

TEST_F(SorvhelpctlTest, StartFindsTheViewerByOverrideThenBesideThenOnPath) {
    SetUpSettings(Data.Path);
    // A copy of the tool in a folder of its own, so that what lies beside it is up to the test.
    std::filesystem::create_directories(Tools.File("bin"));
    std::filesystem::create_directories(Tools.File("path"));
    const std::string tool = Tools.File("bin/sorvhelpctl");
    // The lookup goes by where the running tool lies, so the copy is what makes "beside the tool"
    // mean this bin folder and not the build folder.
    std::filesystem::copy_file(SORVHELPCTL_PATH, tool);
    WriteFakeViewer("bin/sorvhelp", "beside");
    WriteFakeViewer("path/sorvhelp", "on-path");
    WriteFakeViewer("override-viewer", "override");
    // The system folders are needed because the script calls cut, readlink, flock and others. The
    // test's folder comes first, so its sorvhelp is found before an installed one.
    const std::string path = Tools.File("path") + ":/usr/bin:/bin";
    struct Row {
        const char* Name;
        std::optional<std::string> Override;
        bool Beside;
        std::string Label;
    };
    // The order of the rows matters: the last one deletes the viewer beside the tool, which the
    // rows before it still need. Lower-ranked candidates stay in place, so a wrong order of lookup
    // would start the wrong script.
    const Row rows[] = {
        {"override first", Tools.File("override-viewer"), true, "override"},
        {"beside the tool before PATH", std::nullopt, true, "beside"},
        {"PATH last", std::nullopt, false, "on-path"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        if (!row.Beside) {
            std::filesystem::remove(Tools.File("bin/sorvhelp"));
        }
        // An Override without a value takes away RunTool's default, which would otherwise win over
        // the other two places.
        const ProgramRun run = RunTool({"show", "--page", "7", "--start", "--timeout", "3"},
                                       {{"SORVHELP_VIEWER", row.Override}, {"PATH", path}}, tool);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Err, "");
        CheckFakeViewerRun(row.Label);
        EXPECT_EQ(Tools.Read(row.Label + ".taken"), "1 2 7 0 0");
        // Only the expected script may have left a record. The comparison is by content, since
        // Label is a std::string.
        for (const char* other : {"override", "beside", "on-path"}) {
            EXPECT_EQ(Tools.Exists(other), other == row.Label) << other;
        }
        // Without this the next row would find the record and count it as a second viewer started.
        std::filesystem::remove(Tools.File(row.Label));
        EXPECT_EQ(Data.Names(), (Names{".HelpStart.lock", ".HelpViewer.lock"}));
    }
}

// Opening a pipe for reading normally blocks until someone opens it for writing, and nobody does
// here. Each command that reads or writes the settings has to notice that the path is no regular
// file and go on.
TEST_F(SorvhelpctlTest, ASettingsPipeNeverBlocks) {
    std::filesystem::create_directories(Config.File("MORVELA"));
    ASSERT_EQ(mkfifo(SettingsFile().c_str(), 0644), 0);
    struct Row {
        std::vector<std::string> Arguments;
        int ExitCode;
    };
    // status reports as it does without settings, exit 3. The others fail with 1, including setup,
    // which has to refuse instead of writing into the pipe.
    const Row rows[] = {
        {{"status"}, 3},
        {{"show", "--page", "1", "--timeout", "1"}, 1},
        {{"close"}, 1},
        {{"setup", "--program-dir", "/p", "--data-dir", Data.Path}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Arguments[0]);
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun run = RunTool(row.Arguments);
        EXPECT_EQ(run.ExitCode, row.ExitCode) << run.Err;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    // Still a pipe after setup has run, so the tool did not put a new file in its place.
    EXPECT_TRUE(std::filesystem::is_fifo(SettingsFile()));
}

// The check's exit status and output as CI reads them: 0 for the sample, 1 with an error, 2 for a
// usage error; the settings' program folder when none is given.
TEST_F(SorvhelpctlTest, CheckExitsByWhatItFinds) {
    const ProgramRun sample = RunTool({"check", SAMPLE_MANUAL_DIR});
    EXPECT_EQ(sample.ExitCode, 0) << sample.Out << sample.Err;
    EXPECT_EQ(sample.Out, "checked 36 pages: no error, no warning\n");

    TempFolder broken;
    std::filesystem::copy(SAMPLE_MANUAL_DIR, broken.Path, std::filesystem::copy_options::recursive);
    // Only the case of one letter changes. The pages still refer to help.css, which a
    // case-sensitive file system does not find.
    std::filesystem::rename(broken.File("DataEN/Help/help.css"),
                            broken.File("DataEN/Help/Help.css"));
    // The trailing separator checks how paths are joined: the expected output has a single one
    // before DataEN. The data folder /d need not exist, as the check concerns the manual alone.
    Config.Write("MORVELA/Sorvanta 3.4.conf", "ProgramDir=" + broken.Path + "/\nDataDir=/d\n");
    const ProgramRun found = RunTool({"check"});
    EXPECT_EQ(found.ExitCode, 1) << found.Err;
    EXPECT_NE(found.Out.find(broken.Path + "/DataEN/Help/EN001.htm:6:30: error: `help.css` is "
                                           "`Help.css` on disk: it opens on Windows only\n"),
              std::string::npos)
        << found.Out;
    // One renamed file gives 18 errors, so the places that refer to it are reported, not the file
    // once.
    EXPECT_TRUE(found.Out.ends_with("checked 36 pages: 18 errors, no warning\n")) << found.Out;

    for (const std::vector<std::string>& wrong :
         std::vector<std::vector<std::string>>{{"check", "--pages", "x"},
                                               {"check", "a", "b"},
                                               {"check", "--list=1"},
                                               {"preview"},
                                               {"preview", ".", "--lang", "de"}}) {
        EXPECT_EQ(RunTool(wrong).ExitCode, 2) << wrong.back();
    }
    // For check a folder that does not exist is a failed run, exit 1; search below answers the
    // same case with 2.
    EXPECT_EQ(RunTool({"check", broken.File("absent")}).ExitCode, 1);
}

// What a writer reads: one result a line, tab-separated rank, page, title and excerpt; exit 0 with
// results, 1 with none, 2 for a usage error.
TEST_F(SorvhelpctlTest, SearchPrintsOneResultALineAndExitsByWhatItFinds) {
    const ProgramRun found =
        RunTool({"search", SAMPLE_MANUAL_DIR, "rests", "--lang", "en", "--limit", "2"});
    EXPECT_EQ(found.ExitCode, 0) << found.Err;
    std::istringstream lines(found.Out);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        // An empty field between two tabs is kept, while one after the last tab is dropped:
        // "a\t\tb" gives three fields, "a\tb\t" two.
        for (std::string field; std::getline(split, field, '\t');) {
            fields.push_back(field);
        }
        rows.push_back(fields);
    }
    // Has to be an ASSERT: the lines below index both rows.
    ASSERT_EQ(rows.size(), 2u) << found.Out;
    // The excerpt is filled in from the row itself, so this settles the number of fields and the
    // first three values. With fewer than four fields an empty string is filled in, and the
    // comparison fails on the size. The bytes in the title are an en dash in UTF-8.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "EN016.htm", "16 \xE2\x80\x93 Rests",
                                                 rows[0].size() > 3 ? rows[0][3] : ""}));
    EXPECT_TRUE(rows[0][3].starts_with("A rest is a measured silence.")) << rows[0][3];
    EXPECT_EQ(rows[1].size(), 4u);
    EXPECT_EQ(rows[1][0], "2");

    // A French folder of pages on its own, and a typo said on the error output.
    const ProgramRun typo = RunTool(
        {"search", std::string(SAMPLE_MANUAL_DIR) + "/DataFR/Aide", "mesurre", "--limit=1"});
    EXPECT_EQ(typo.ExitCode, 0) << typo.Err;
    // The misspelt word still gives a result and exit 0. The hint goes to the error output, so the
    // tab-separated lines stay free of other text.
    EXPECT_TRUE(typo.Out.starts_with("1\tFR018.htm\t")) << typo.Out;
    EXPECT_NE(typo.Err.find("'mesure'"), std::string::npos) << typo.Err;

    const ProgramRun none = RunTool({"search", SAMPLE_MANUAL_DIR, "zzzz"});
    EXPECT_EQ(none.ExitCode, 1);
    EXPECT_EQ(none.Out, "");

    // Only lends a path that surely does not exist for the last row below.
    TempFolder empty;
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {"search"},
             {"search", SAMPLE_MANUAL_DIR},
             {"search", SAMPLE_MANUAL_DIR, "a", "b"},
             {"search", SAMPLE_MANUAL_DIR, "rests", "--lang", "de"},
             {"search", SAMPLE_MANUAL_DIR, "rests", "--limit", "0"},
             {"search", SAMPLE_MANUAL_DIR, "rests", "--limit"},
             {"search", SAMPLE_MANUAL_DIR, "rests", "--page", "1"},
             {"search", empty.File("absent"), "rests"}}) {
        const ProgramRun run = RunTool(wrong);
        // The runs that find nothing exit with 1, so a script can tell them from these, which
        // could not search at all.
        EXPECT_EQ(run.ExitCode, 2) << wrong.back() << ": " << run.Err;
        EXPECT_EQ(run.Out, "");
    }
}

} // namespace
