/*
 * Runs the built tool as a child process and compares its exit status, its output and the files it
 * leaves with what is expected. The fixture points the tool's environment into temporary folders,
 * and the tests steer a run through the files there: the settings, CmdHelp.dat with the command,
 * HelpRunning.dat as presence marker, and .HelpViewer.lock, whose lock tells a living viewer from
 * a killed one. Many tests are tables whose rows share these folders, so a loop first clears what
 * an earlier row would leave in the way. Exit status 2 means a wrong command line, 1 a command
 * that failed.
 */
#include "host_test_support.h"

#include "common/file_access.h"
#include "settings/install_locations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sys/types.h>

#include <filesystem>
#include <sstream>

using namespace std::chrono_literals;

namespace {

using Names = std::vector<std::string>;
using Environment = std::map<std::string, std::optional<std::string>>;

// Each test has its own configuration, data and tool folders. The viewer override always points
// into the tool folder, so no test ever starts a real viewer.
class SorvhelpctlTest : public ::testing::Test {
  protected:
    void SetUp() override { AdoptOrphans(); }
    void TearDown() override { ReapEnded(); }

    // Runs the tool with the fixture's environment, in which changes replaces or adds entries; an
    // entry without a value stands for a variable that is not set. Another program can be named to
    // run a copy of the tool from a different folder.
    ProgramRun RunTool(std::vector<std::string> arguments, const Environment& changes = {},
                       const std::string& program = SORVHELPCTL_PATH) {
        Environment environment = {{"XDG_CONFIG_HOME", Config.Path},
                                   {"HOME", Config.File("home")},
                                   {"SORVHELP_VIEWER", Tools.File("no-viewer")}};
        // The changes come after the defaults, so a test can override even SORVHELP_VIEWER, which
        // otherwise names a file that is not there.
        for (const auto& [name, value] : changes) {
            environment[name] = value;
        }
        arguments.insert(arguments.begin(), program);
        return RunProgram(arguments, environment);
    }

    // Writes a complete settings file, replacing an earlier one. The fixed ProgramDir is what the
    // status test expects to see printed.
    void SetUpSettings(const std::string& dataDir) {
        Config.Write("MORVELA/Sorvanta 3.4.conf", "ProgramDir=/opt/p\nDataDir=" + dataDir + "\n");
    }

    std::string SettingsFile() const { return Config.File("MORVELA/Sorvanta 3.4.conf"); }

    // The usage is asked of the tool itself, so a changed option text needs no change in the tests
    // that compare against it.
    std::string Usage() {
        const ProgramRun help = RunTool({"--help"});
        EXPECT_EQ(help.ExitCode, 0);
        return help.Out;
    }

    // A stand-in viewer: records who it is and how it was started, holds the data folder and
    // raises the presence marker, takes one command as the viewer does, then ends by itself.
    void WriteFakeViewer(const std::string& name, const std::string& label) {
        const std::string record = Tools.File(label);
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
        // The viewer runs on its own after the tool has returned, so its record may come a little
        // later.
        ASSERT_TRUE(WaitUntil([&] { return Tools.Exists(label); }, 2s)) << label;
        std::istringstream fields(Tools.Read(label));
        pid_t pid = 0;
        std::string arguments, session, input, output, error;
        fields >> pid >> arguments >> session >> input >> output >> error;
        // Stops on an unreadable record, which leaves the pid at 0 or below; for kill() such a
        // number means a process group, not one process.
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(EndProcess(pid, 2s));
        EXPECT_EQ(arguments, "0");
        // A session number equal to its own pid shows that the viewer leads a session of its own,
        // detached from the tool's terminal and session.
        EXPECT_EQ(session, std::to_string(pid));
        // With the three standard streams on /dev/null, the viewer cannot hold open a pipe on
        // which the tool's caller waits for the end of output.
        EXPECT_EQ(input, "/dev/null");
        EXPECT_EQ(output, "/dev/null");
        EXPECT_EQ(error, "/dev/null");
    }

    TempFolder Config;
    TempFolder Data;
    TempFolder Tools;
};

TEST_F(SorvhelpctlTest, SetupWritesWhatTheViewerReadsBack) {
    struct Row {
        const char* Name;
        std::string ProgramDir;
        std::string DataDir;
    };
    // The values must come back byte for byte: the trailing separators stay, bytes that are not
    // valid UTF-8 pass through, and an option takes the next argument as its value even if it
    // looks like an option. The last row is the longest value accepted, one separator and 498
    // letters; 500 bytes are refused in the test of argument errors.
    const Row rows[] = {
        {"blanks and trailing separators", "/opt/Sorvanta 3.4/", "/home/u/my data/"},
        {"non-ASCII bytes", "/opt/\xc3\xa9l\xc3\xa8ve", "/d/\xe6\x97\xa5\xff"},
        {"a value starting like an option", "--data-dir", "-d"},
        {"499 bytes", "/" + std::string(498, 'p'), "/" + std::string(498, 'd')},
    };
    // LookUpInstallLocations runs in the test's own process, which therefore needs the same
    // configuration folder as the tool it started.
    ScopedVariable configHome("XDG_CONFIG_HOME", Config.Path);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const ProgramRun run =
            RunTool({"setup", "--program-dir", row.ProgramDir, "--data-dir", row.DataDir});
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "");
        // The rows do not clear the settings between them, so from the second row on this also
        // shows that setup replaces earlier values.
        const InstallLocations read = LookUpInstallLocations();
        EXPECT_EQ(read.ProgramDir, row.ProgramDir);
        EXPECT_EQ(read.DataDir, row.DataDir);
    }
    // Nothing else may remain at the top of the configuration folder, such as a temporary file.
    EXPECT_EQ(Config.Names(), Names{"MORVELA"});
}

TEST_F(SorvhelpctlTest, ArgumentErrorsExitWithUsage) {
    // Valid settings are in place, so an error in a row comes from its arguments and not from a
    // missing setup.
    SetUpSettings(Data.Path);
    const std::string usage = Usage();
    // rfind with position 0 tests for a prefix. It guards the comparisons below, which would mean
    // little with an empty usage.
    ASSERT_EQ(usage.rfind("Usage:\n", 0), 0u);
    const std::string long500 = "/" + std::string(499, 'x');
    struct Row {
        const char* Name;
        std::vector<std::string> Arguments;
        std::string Message;
    };
    // Each range is probed one step beyond its limit: 32768 for a page, -32769 for an anchor,
    // 65536 for the flags, 86401 for the timeout. Flags reach from -32768 to 65535 because a
    // 16-bit word may be written signed or unsigned. A number too large for 64 bits is still
    // reported as out of range, not as malformed, and with its digits as typed.
    const Row rows[] = {
        {"no command", {}, "no command given"},
        {"unknown command", {"open"}, "unknown command 'open'"},
        {"help among other arguments", {"--help", "status"}, "unknown command '--help'"},
        {"unknown option",
         {"show", "--page", "1", "--colour", "red"},
         "unknown option '--colour' for show"},
        {"option of another command",
         {"close", "--page", "1"},
         "unknown option '--page' for close"},
        {"stray argument", {"status", "now"}, "unexpected argument 'now'"},
        {"show without page", {"show", "--lang", "fr"}, "show needs --page"},
        {"missing value", {"show", "--page"}, "--page needs a value"},
        {"value given to a flag", {"show", "--page", "1", "--start=yes"}, "--start takes no value"},
        {"option given twice", {"show", "--page", "1", "--page=2"}, "--page is given twice"},
        {"not a number", {"show", "--page", "1x"}, "--page: '1x' is not a decimal number"},
        {"empty number", {"show", "--page="}, "--page: '' is not a decimal number"},
        {"two signs", {"show", "--page", "+-3"}, "--page: '+-3' is not a decimal number"},
        {"hexadecimal", {"show", "--page", "0x10"}, "--page: '0x10' is not a decimal number"},
        {"page above 16 bits",
         {"show", "--page", "32768"},
         "--page: 32768 is outside -32768..32767"},
        {"anchor below 16 bits",
         {"show", "--page", "1", "--anchor", "-32769"},
         "--anchor: -32769 is outside -32768..32767"},
        {"flags beyond an unsigned word",
         {"show", "--page", "1", "--flags", "65536"},
         "--flags: 65536 is outside -32768..65535"},
        {"beyond 64 bits",
         {"show", "--page", "99999999999999999999"},
         "--page: 99999999999999999999 is outside -32768..32767"},
        {"unknown language",
         {"show", "--page", "1", "--lang", "de"},
         "--lang: 'de' is neither fr, en nor a decimal number"},
        {"language number out of range",
         {"show", "--page", "1", "--lang", "40000"},
         "--lang: 40000 is outside -32768..32767"},
        {"negative timeout",
         {"close", "--timeout", "-1"},
         "--timeout: '-1' is not a number of seconds from 0 to 86400"},
        {"timeout word",
         {"close", "--timeout", "soon"},
         "--timeout: 'soon' is not a number of seconds from 0 to 86400"},
        {"timeout too long",
         {"show", "--page", "1", "--timeout", "86401"},
         "--timeout: '86401' is not a number of seconds from 0 to 86400"},
        {"setup without data folder", {"setup", "--program-dir", "/p"}, "setup needs --data-dir"},
        {"setup folder of 500 bytes",
         {"setup", "--program-dir", "/p", "--data-dir", long500},
         "DataDir has 500 bytes; the viewer reads at most 499"},
        {"setup folder with a line end",
         {"setup", "--program-dir", "/p\n", "--data-dir", "/d"},
         "ProgramDir holds a line end or a zero byte, which the settings file cannot keep"},
        {"setup empty folder", {"setup", "--program-dir", "/p", "--data-dir="}, "DataDir is empty"},
    };
    // Kept to show that the rows calling setup with bad values leave the existing settings as they
    // were.
    const std::string settings = Config.Read("MORVELA/Sorvanta 3.4.conf");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const ProgramRun run = RunTool(row.Arguments);
        EXPECT_EQ(run.ExitCode, 2);
        // The whole error output is compared: one line with the message, then the usage. Standard
        // output stays empty, so a script reading it gets no error text.
        EXPECT_EQ(run.Err, "sorvhelpctl: " + row.Message + "\n" + usage);
        EXPECT_EQ(run.Out, "");
        // No command file may appear, since the arguments are checked before anything is sent.
        EXPECT_EQ(Data.Names(), Names{});
        EXPECT_EQ(Config.Read("MORVELA/Sorvanta 3.4.conf"), settings);
    }
}

TEST_F(SorvhelpctlTest, ShowAndCloseWriteTheCommandTheViewerTakes) {
    SetUpSettings(Data.Path);
    struct Row {
        std::vector<std::string> Arguments;
        std::string Command;
    };
    // A show command is written as 1, language, page, anchor and flags; a close command is just 2.
    // So page 15 with anchor 3 gives "1 2 15 3 0": the language defaults to 2, as for en, while fr
    // is 1, and anchor and flags default to 0. Language names ignore case, a plus sign is dropped,
    // and flags keep the sign and value they were given: 40000 is not turned into a negative
    // number.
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
        // Made before the tool runs, because the tool waits for its command to be taken and would
        // otherwise run into its timeout.
        FakeViewer viewer(Data.Path);
        const ProgramRun run = RunTool(row.Arguments);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(viewer.Taken(), Names{row.Command});
        // Without --start the tool leaves no lock file behind either, so the folder is empty
        // again.
        EXPECT_EQ(Data.Names(), Names{});
    }
}

// With --no-wait, success means that the command was written, not that a viewer took it: none runs
// here, and the file stays for one that may come later.
TEST_F(SorvhelpctlTest, NoWaitLeavesTheCommandInPlace) {
    SetUpSettings(Data.Path);
    const ProgramRun run = RunTool({"show", "--page", "4", "--no-wait"});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(Data.Names(), Names{"CmdHelp.dat"});
    EXPECT_EQ(Data.Read("CmdHelp.dat"), "1 2 4 0 0");
}

TEST_F(SorvhelpctlTest, CommandsNotTakenInTimeFail) {
    SetUpSettings(Data.Path);
    const std::string commandFile = Data.File("CmdHelp.dat");
    const std::string absent = "no viewer runs (no HelpRunning.dat)";
    const std::string stale = "no viewer runs: HelpRunning.dat is stale, left by a viewer that "
                              "ended";
    // Marker puts a HelpRunning.dat in place that no lock backs, which the tool must call stale.
    // Pending is the command found on arrival, and Left what CmdHelp.dat must hold afterwards,
    // with no value for no file.
    struct Row {
        const char* Name;
        std::vector<std::string> Arguments;
        bool Marker;
        std::optional<std::string> Pending;
        std::string Message;
        std::optional<std::string> Left;
    };
    // The tool withdraws a command of its own that nobody took, but leaves an earlier one
    // untouched, byte for byte. The last row shows that --no-wait does not skip the check for an
    // earlier command: even with a timeout of 0 it must not be overwritten.
    const Row rows[] = {
        {"show, no viewer",
         {"show", "--page", "2", "--timeout", "0.2"},
         false,
         std::nullopt,
         "the command was not taken within 0.2 s and was withdrawn; " + absent,
         std::nullopt},
        {"close, stale marker",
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
        // The files of the previous row would change the outcome: a leftover command would count
        // as pending, a leftover marker as stale.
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
        const std::optional<std::string> left =
            Data.Exists("CmdHelp.dat") ? std::optional(Data.Read("CmdHelp.dat")) : std::nullopt;
        EXPECT_EQ(left, row.Left);
        // Counts the marker and the remaining command, so the stale close row expects one file and
        // the last row two. An additional file, such as a lock file made while checking for a
        // viewer, would fail the test.
        EXPECT_EQ(Data.Names().size(), (row.Marker ? 1u : 0u) + (row.Left ? 1u : 0u));
    }
}

TEST_F(SorvhelpctlTest, CommandsNeedAConfiguredDataFolder) {
    struct Row {
        const char* Name;
        std::optional<std::string> Settings;
        Environment Changes;
        std::vector<std::string> Arguments;
        std::string Message;
    };
    // Without Settings there is no file at all, which gives another message than a file lacking
    // DataDir. The long folder has 500 bytes, one separator and 499 letters, one more than the
    // viewer reads, and is treated like a missing value. In the last row both variables are unset,
    // as either of them would give the tool a configuration folder.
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
        {"no configuration folder",
         std::nullopt,
         {{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}},
         {"close"},
         "neither XDG_CONFIG_HOME nor HOME is set, so there are no settings"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Removes the whole folder, so that a row without settings does not find those of the row
        // before.
        std::filesystem::remove_all(Config.File("MORVELA"));
        if (row.Settings) {
            Config.Write("MORVELA/Sorvanta 3.4.conf", *row.Settings);
        }
        const ProgramRun run = RunTool(row.Arguments, row.Changes);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err, "sorvhelpctl: " + row.Message + "\n");
        // The fixture's data folder stays empty in every row: a command that cannot learn its
        // folder, or finds it missing, writes nothing.
        EXPECT_EQ(Data.Names(), Names{});
    }
}

TEST_F(SorvhelpctlTest, StatusPrintsWhatTheViewerWouldFind) {
    const std::string header = "Settings file: " + SettingsFile() + "\n";
    enum class Pending { None, Command, Folder };
    struct Row {
        const char* Name;
        std::optional<std::string> DataDir;
        // Marker and Live vary independently, and the rows cover their four combinations: the
        // marker alone does not prove a running viewer, nor does its absence prove that none runs.
        bool Marker;
        bool Live;
        Pending Command;
        std::string Out;
    };
    const std::string folders = header + "ProgramDir: /opt/p\nDataDir: " + Data.Path + "\n";
    const Row rows[] = {
        {"not set up", std::nullopt, false, false, Pending::None,
         header + "ProgramDir: (not set)\nDataDir: (not set)\n"
                  "Presence marker: unknown (no data folder)\n"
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
        // remove_all, since the row before may have left a folder with content under this name,
        // which a plain remove would refuse.
        std::filesystem::remove_all(Data.File("CmdHelp.dat"));
        if (row.DataDir) {
            SetUpSettings(*row.DataDir);
        }
        if (row.Marker) {
            Data.Write("HelpRunning.dat", "");
        }
        // Declared outside the if, so that the lock lasts through the tool's run and ends with the
        // row.
        std::optional<FileLock> viewer;
        int error = 0;
        if (row.Live) {
            viewer = FileLock::Acquire(Data.File(".HelpViewer.lock"), 0ms, error);
            ASSERT_TRUE(viewer);
        }
        if (row.Command == Pending::Command) {
            Data.Write("CmdHelp.dat", "2");
        } else if (row.Command == Pending::Folder) {
            // A folder of this name is no command: the tool must report it as being in the way
            // instead of as pending.
            std::filesystem::create_directories(Data.File("CmdHelp.dat/inside"));
        }
        const ProgramRun run = RunTool({"status"});
        // Status succeeds whatever it finds, even with no settings file; what it found is told by
        // the text alone.
        EXPECT_EQ(run.ExitCode, 0);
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
        // Otherwise CheckFakeViewerRun could read the record of the previous row and look for a
        // process that has already ended.
        std::filesystem::remove(Tools.File("run"));
        if (row.LeftByAKilledViewer) {
            // Both files exist but no process holds the lock, which is how a killed viewer leaves
            // the folder. The tool must go by the lock and start a new viewer.
            Data.Write("HelpRunning.dat", "");
            Data.Write(".HelpViewer.lock", "");
        }
        // The timeout has to cover the start of the script as well, since the command is taken
        // only once it runs.
        const ProgramRun run = RunTool({"show", "--page", "15", "--start", "--timeout", "3"},
                                       {{"SORVHELP_VIEWER", Tools.File("viewer")}});
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Err, "");
        CheckFakeViewerRun("run");
        // Shows that the command reached the viewer that was just started, with the default
        // language, anchor and flags.
        EXPECT_EQ(Tools.Read("run.taken"), "1 2 15 0 0");
        // The lock files stay for the next host and viewer; removed after use, they would not
        // exclude.
        EXPECT_EQ(Data.Names(), (Names{".HelpStart.lock", ".HelpViewer.lock"}));
    }
}

TEST_F(SorvhelpctlTest, StartLeavesARunningViewerAlone) {
    SetUpSettings(Data.Path);
    Data.Write("HelpRunning.dat", "");
    int error = 0;
    // The marker together with this held lock makes up a running viewer; held must live until the
    // tool has returned.
    const std::optional<FileLock> held =
        FileLock::Acquire(Data.File(".HelpViewer.lock"), 0ms, error);
    ASSERT_TRUE(held);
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
    // A plain file without the execute permission: it is found, but the system refuses to run it,
    // hence the "Permission denied" in its row.
    Tools.Write("not-a-program", "plain text");
    // An override with a folder in it is taken as a path, while a bare name is searched on PATH,
    // here narrowed to a folder that does not hold it. The first row relies on RunTool's default
    // override.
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
        // The start lock was taken before the attempt and its file stays; the command file is
        // missing because nothing was sent.
        EXPECT_EQ(Data.Names(), Names{".HelpStart.lock"});
    }
}

TEST_F(SorvhelpctlTest, StartFindsTheViewerByOverrideThenBesideThenOnPath) {
    SetUpSettings(Data.Path);
    // A copy of the tool in a folder of its own, so that what lies beside it is up to the test.
    std::filesystem::create_directories(Tools.File("bin"));
    std::filesystem::create_directories(Tools.File("path"));
    const std::string tool = Tools.File("bin/sorvhelpctl");
    // copy_file keeps the permissions, so the copy can be run.
    std::filesystem::copy_file(SORVHELPCTL_PATH, tool);
    WriteFakeViewer("bin/sorvhelp", "beside");
    WriteFakeViewer("path/sorvhelp", "on-path");
    WriteFakeViewer("override-viewer", "override");
    // The test's folder comes first, so its sorvhelp wins over an installed one; the system
    // folders are needed for the commands the script calls, such as flock and readlink.
    const std::string path = Tools.File("path") + ":/usr/bin:/bin";
    struct Row {
        const char* Name;
        std::optional<std::string> Override;
        bool Beside;
        std::string Label;
    };
    // The order matters: the last row deletes the viewer beside the tool, and nothing puts it
    // back. A row without an Override unsets the variable, which otherwise would keep RunTool's
    // default and end the search there.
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
        const ProgramRun run = RunTool({"show", "--page", "7", "--start", "--timeout", "3"},
                                       {{"SORVHELP_VIEWER", row.Override}, {"PATH", path}}, tool);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Err, "");
        CheckFakeViewerRun(row.Label);
        EXPECT_EQ(Tools.Read(row.Label + ".taken"), "1 2 7 0 0");
        for (const char* other : {"override", "beside", "on-path"}) {
            EXPECT_EQ(Tools.Exists(other), other == row.Label) << other;
        }
        // Clears the record for the next row, where it would count as a second viewer.
        std::filesystem::remove(Tools.File(row.Label));
        EXPECT_EQ(Data.Names(), (Names{".HelpStart.lock", ".HelpViewer.lock"}));
    }
}

TEST_F(SorvhelpctlTest, ASettingsPipeNeverBlocks) {
    std::filesystem::create_directories(Config.File("MORVELA"));
    // Opening a pipe for reading normally blocks until someone opens it for writing, which nobody
    // does here, so a tool that opened the settings carelessly would hang.
    ASSERT_EQ(mkfifo(SettingsFile().c_str(), 0644), 0);
    struct Row {
        std::vector<std::string> Arguments;
        int ExitCode;
    };
    // Status still reports and succeeds, while the commands that need the settings fail, as does
    // setup, which would have to replace the pipe.
    const Row rows[] = {
        {{"status"}, 0},
        {{"show", "--page", "1", "--timeout", "1"}, 1},
        {{"close"}, 1},
        {{"setup", "--program-dir", "/p", "--data-dir", "/d"}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Arguments[0]);
        const auto start = std::chrono::steady_clock::now();
        const ProgramRun run = RunTool(row.Arguments);
        EXPECT_EQ(run.ExitCode, row.ExitCode) << run.Err;
        // The bound leaves room for starting the process, and for the one second that show is
        // allowed to wait.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    // Setup must refuse the pipe, not put a regular file in its place.
    EXPECT_TRUE(std::filesystem::is_fifo(SettingsFile()));
}

// The check's exit status and output as CI reads them: 0 for the sample, 1 with an error, 2 for a
// usage error; the settings' program folder when none is given.
TEST_F(SorvhelpctlTest, CheckExitsByWhatItFinds) {
    const ProgramRun sample = RunTool({"check", SAMPLE_MANUAL_DIR});
    EXPECT_EQ(sample.ExitCode, 0) << sample.Out << sample.Err;
    EXPECT_EQ(sample.Out, "checked 36 pages: no error, no warning\n");

    TempFolder broken;
    // The check needs a fault to find, and the sample itself must stay intact for other tests, so
    // a copy is changed.
    std::filesystem::copy(SAMPLE_MANUAL_DIR, broken.Path, std::filesystem::copy_options::recursive);
    // Changes nothing but the case of one letter, so the pages' links to help.css still match
    // where case is ignored, but not on this disk.
    std::filesystem::rename(broken.File("DataEN/Help/help.css"),
                            broken.File("DataEN/Help/Help.css"));
    // The program folder is given with a trailing separator, yet the path expected below has a
    // single one: the tool must not double it.
    Config.Write("MORVELA/Sorvanta 3.4.conf", "ProgramDir=" + broken.Path + "/\nDataDir=/d\n");
    const ProgramRun found = RunTool({"check"});
    EXPECT_EQ(found.ExitCode, 1) << found.Err;
    // Looks for one finding in full, with file, line and column; the closing line checked next
    // gives the total.
    EXPECT_NE(found.Out.find(broken.Path + "/DataEN/Help/EN001.htm:6:30: error: `help.css` is "
                                           "`Help.css` on disk: it opens on Windows only\n"),
              std::string::npos)
        << found.Out;
    EXPECT_TRUE(found.Out.ends_with("checked 36 pages: 18 errors, no warning\n")) << found.Out;

    // Usage errors of the commands with operands: an unknown option, one folder too many, a value
    // for a flag, a missing folder and an unknown language.
    for (const std::vector<std::string>& wrong :
         std::vector<std::vector<std::string>>{{"check", "--pages", "x"},
                                               {"check", "a", "b"},
                                               {"check", "--list=1"},
                                               {"preview"},
                                               {"preview", ".", "--lang", "de"}}) {
        EXPECT_EQ(RunTool(wrong).ExitCode, 2) << wrong.back();
    }
    // The command line is well formed here, so a folder that does not exist counts as a failure,
    // 1, and not as a usage error, 2.
    EXPECT_EQ(RunTool({"check", broken.File("absent")}).ExitCode, 1);
}

} // namespace
