// The example hosts (C built as C89 and C99, Python through ctypes, C++) run as a host program
// runs them, and print the documented codes.
#include "host_test_support.h"

#include "channel/presence_marker.h"
#include "common/file_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Names = std::vector<std::string>;
using Environment = std::map<std::string, std::optional<std::string>>;

struct Example {
    const char* Name;
    std::vector<std::string> Command;
};

const Example Examples[] = {
    {"C89", {HOST_EXAMPLE_C90}},
    {"C99", {HOST_EXAMPLE_C99}},
    {"Python", {PYTHON_EXECUTABLE, HOST_EXAMPLE_PYTHON}},
};

// The library as the Python example finds it; the C examples were linked against it.
Environment WithLibrary(Environment environment) {
    environment["SORVHELP_HOST_LIBRARY"] = HOST_LIBRARY_PATH;
    return environment;
}

ProgramRun RunExample(const Example& example, const std::vector<std::string>& arguments,
                      const Environment& environment = {}) {
    std::vector<std::string> argv = example.Command;
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, WithLibrary(environment), 10s);
}

TEST(HostExamplesTest, ShowAPageAViewerTakes) {
    for (const Example& example : Examples) {
        SCOPED_TRACE(example.Name);
        TempFolder data;
        FakeViewer viewer(data.Path);
        const ProgramRun run =
            RunExample(example, {"show", data.Path, "2", "15", "3", "0", "3000"});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out, "SORVHELP_OK\n");
        EXPECT_EQ(viewer.Taken(), Names{"1 2 15 3 0"});
    }
}

TEST(HostExamplesTest, GetTheCodesOfCallsThatFail) {
    for (const Example& example : Examples) {
        SCOPED_TRACE(example.Name);
        TempFolder data;
        const std::string missing = data.File("missing");
        struct Row {
            const char* Name;
            std::vector<std::string> Arguments;
            Environment Variables;
            std::string Out;
        };
        const Row rows[] = {
            {"page out of range",
             {"show", data.Path, "2", "40000", "0", "0", "0"},
             {},
             "SORVHELP_OUT_OF_RANGE: page 40000 is outside -32768..32767\n"},
            {"flags out of range",
             {"show", data.Path, "1", "1", "0", "-32769", "0"},
             {},
             "SORVHELP_OUT_OF_RANGE: flags -32769 is outside -32768..65535\n"},
            {"missing folder",
             {"close", missing, "100"},
             {},
             "SORVHELP_DATA_FOLDER_MISSING: the data folder " + missing + " does not exist\n"},
            {"no viewer",
             {"show", data.Path, "2", "1", "0", "0", "50"},
             {},
             "SORVHELP_NO_VIEWER: no viewer runs (no HelpRunning.dat), so nothing was sent; "
             "start_viewer starts one\n"},
            {"no viewer to start",
             {"show", data.Path, "2", "1", "0", "0", "500", "start"},
             {{"SORVHELP_VIEWER", data.File("sorvhelp")}},
             "SORVHELP_VIEWER_NOT_FOUND: cannot start the viewer: SORVHELP_VIEWER names " +
                 data.File("sorvhelp") + ", which does not exist\n"},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.Name);
            const ProgramRun run = RunExample(example, row.Arguments, row.Variables);
            EXPECT_EQ(run.ExitCode, 1) << run.Err;
            EXPECT_EQ(run.Out, row.Out);
            // Nothing stays behind, no command file and no temporary one; the start lock stays for
            // the next host.
            EXPECT_EQ(data.Names(),
                      row.Arguments.back() == "start" ? Names{".HelpStart.lock"} : Names{});
        }
    }
}

TEST(HostExamplesTest, UseTheFolderTheSettingsName) {
    for (const Example& example : Examples) {
        SCOPED_TRACE(example.Name);
        TempFolder config;
        TempFolder data;
        const Environment settings = {{"XDG_CONFIG_HOME", config.Path}};
        const ProgramRun setup =
            RunExample(example, {"setup", "/opt/sorvanta", data.Path}, settings);
        EXPECT_EQ(setup.ExitCode, 0) << setup.Err;
        EXPECT_EQ(setup.Out, "SORVHELP_OK\n");
        // Held as a live viewer holds it.
        int error = 0;
        const std::optional<FileLock> live =
            FileLock::Acquire(data.File(ViewerLockName), 0ms, error);
        ASSERT_TRUE(live);
        const ProgramRun running = RunExample(example, {"running", "-"}, settings);
        EXPECT_EQ(running.ExitCode, 0) << running.Err;
        EXPECT_EQ(running.Out, "running: yes\nSORVHELP_OK\n");
    }
}

TEST(HostExamplesTest, CxxShowsAPageThroughTheSettings) {
    TempFolder config;
    TempFolder data;
    const Environment settings = {{"XDG_CONFIG_HOME", config.Path}};
    ASSERT_EQ(RunExample(Examples[0], {"setup", "/opt/sorvanta", data.Path}, settings).ExitCode, 0);
    // The fake viewer holds the folder, so no viewer is started; it takes the command.
    FakeViewer viewer(data.Path);
    const ProgramRun run = RunProgram({HOST_EXAMPLE_CXX}, settings, 10s);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "SORVHELP_OK\n");
    EXPECT_EQ(viewer.Taken(), Names{"1 2 15 0 0"});
}

} // namespace
