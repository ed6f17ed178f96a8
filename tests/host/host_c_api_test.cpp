// The C interface as a host sees it: through the shared library, with its codes and messages.
#include "sorvhelp_host.h"
#include "sorvhelp_host.hpp"

#include "host_test_support.h"

#include "channel/presence_marker.h"
#include "common/file_access.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "support/scratch_registry.h"

#include <windows.h>
#endif

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Names = std::vector<std::string>;

// What one call through the C interface gave back. Code starts at -1, which sorvhelp_result_name
// has no name for, so a Call that was never filled in cannot pass for SORVHELP_OK, which is 0.
struct Call {
    int Code = -1;
    std::string Message;
};

// Holds a data folder as a live viewer does, until the end of the scope.
class ViewerHold {
  public:
    // A constructor cannot use ASSERT_TRUE, so a lock that cannot be taken is reported with its
    // errno text and the test runs on without the hold; later mismatches in the same test then
    // follow from this first failure.
    explicit ViewerHold(const TempFolder& data) {
        int error = 0;
        Lock = FileLock::Acquire(data.File(ViewerLockName), 0ms, error);
        EXPECT_TRUE(Lock) << std::strerror(error);
    }

  private:
    // Goes away with the ViewerHold, so the closing brace of a test's inner scope is what ends the
    // hold.
    std::optional<FileLock> Lock;
};

// Calls sorvhelp_show_page with a message buffer of its own. start comes last here so that it can
// default to 0 (start no viewer), while the C function takes it before the timeout: the two change
// places in the call below.
Call Show(const char* dataDir, std::int32_t language, std::int32_t page, std::int32_t anchor,
          std::int32_t flags, std::int32_t timeoutMs, int start = 0) {
    char message[512];
    // Filled with a letter so that an empty Message proves the call wrote the end of the text
    // itself, on success too. An untouched buffer would show up as a run of x.
    std::memset(message, 'x', sizeof message);
    Call call;
    call.Code = sorvhelp_show_page(dataDir, language, page, anchor, flags, start, timeoutMs,
                                   message, sizeof message);
    call.Message = message;
    return call;
}

TEST(HostCApiTest, NamesEveryCodeAndNoOther) {
    EXPECT_EQ(sorvhelp_abi_version(), 1);
    EXPECT_STREQ(sorvhelp_version(), "3.4.0");
    EXPECT_EQ(SORVHELP_OK, 0);
    // Has to list every code, with values running from 0 without a gap: the last check of this
    // test takes the number of rows, 15, as the first value that has no name. A code added to the
    // library without a row here makes that check fail.
    const std::pair<int, const char*> codes[] = {
        {SORVHELP_OK, "SORVHELP_OK"},
        {SORVHELP_NOT_TAKEN, "SORVHELP_NOT_TAKEN"},
        {SORVHELP_OUT_OF_RANGE, "SORVHELP_OUT_OF_RANGE"},
        {SORVHELP_INVALID_FOLDER, "SORVHELP_INVALID_FOLDER"},
        {SORVHELP_NO_CONFIG_FOLDER, "SORVHELP_NO_CONFIG_FOLDER"},
        {SORVHELP_NO_DATA_FOLDER, "SORVHELP_NO_DATA_FOLDER"},
        {SORVHELP_DATA_FOLDER_MISSING, "SORVHELP_DATA_FOLDER_MISSING"},
        {SORVHELP_WRITE_FAILED, "SORVHELP_WRITE_FAILED"},
        {SORVHELP_EARLIER_COMMAND_PENDING, "SORVHELP_EARLIER_COMMAND_PENDING"},
        {SORVHELP_VIEWER_NOT_FOUND, "SORVHELP_VIEWER_NOT_FOUND"},
        {SORVHELP_START_FAILED, "SORVHELP_START_FAILED"},
        {SORVHELP_UNNAMEABLE_FOLDER, "SORVHELP_UNNAMEABLE_FOLDER"},
        {SORVHELP_INVALID_ARGUMENT, "SORVHELP_INVALID_ARGUMENT"},
        {SORVHELP_INTERNAL_ERROR, "SORVHELP_INTERNAL_ERROR"},
        {SORVHELP_NO_VIEWER, "SORVHELP_NO_VIEWER"},
    };
    for (const auto& [code, name] : codes) {
        // Stops at the first code without a name and prints its number, which the comparison of
        // names would not show.
        ASSERT_NE(sorvhelp_result_name(code), nullptr) << code;
        EXPECT_STREQ(sorvhelp_result_name(code), name);
    }
    EXPECT_EQ(sorvhelp_result_name(-1), nullptr);
    EXPECT_EQ(sorvhelp_result_name(static_cast<int>(std::size(codes))), nullptr);
}

TEST(HostCApiTest, ShowsAPageAViewerTakes) {
    TempFolder data;
    // Has to be there before the call: Show passes start as 0, so without a viewer the answer
    // would be SORVHELP_NO_VIEWER.
    FakeViewer viewer(data.Path);
    const Call call = Show(data.Path.c_str(), SORVHELP_LANGUAGE_FRENCH, 15, 3, 65535, 2000);
    EXPECT_EQ(call.Code, SORVHELP_OK) << call.Message;
    EXPECT_EQ(call.Message, "");
    // The fields are 1 for showing a page, then language, page, anchor and flags. The flags arrive
    // as the 65535 that was passed, not as -1, its signed 16-bit reading. A close is the single
    // field 2.
    EXPECT_EQ(viewer.Taken(), Names{"1 1 15 3 65535"});
    EXPECT_EQ(data.Names(), Names{".HelpViewer.lock"});
}

TEST(HostCApiTest, RefusesAndReportsWithoutWriting) {
    TempFolder data;
    const std::string missing = data.File("missing");
    struct Row {
        const char* Name;
        const char* DataDir;
        std::int32_t Language, Page, Anchor, Flags, Timeout;
        int Code;
        std::string Message;
    };
    // The limits are tried one step outside: 32768 and -32769 for the signed 16-bit numbers, 65536
    // and -32769 for the flags, which may be written signed or unsigned. INT32_MIN shows that the
    // message quotes the number as passed, before any narrowing.
    const Row rows[] = {
        {"language past 16 bits", data.Path.c_str(), 32768, 1, 0, 0, 0, SORVHELP_OUT_OF_RANGE,
         "language 32768 is outside -32768..32767"},
        {"page below 16 bits", data.Path.c_str(), 2, -32769, 0, 0, 0, SORVHELP_OUT_OF_RANGE,
         "page -32769 is outside -32768..32767"},
        {"anchor at the 32-bit edge", data.Path.c_str(), 2, 1, INT32_MIN, 0, 0,
         SORVHELP_OUT_OF_RANGE, "anchor -2147483648 is outside -32768..32767"},
        {"flags past the word", data.Path.c_str(), 2, 1, 0, 65536, 0, SORVHELP_OUT_OF_RANGE,
         "flags 65536 is outside -32768..65535"},
        // The number is refused before the folder is looked at.
        {"out of range in a missing folder", missing.c_str(), 2, 1, 0, -32769, 0,
         SORVHELP_OUT_OF_RANGE, "flags -32769 is outside -32768..65535"},
        {"missing folder", missing.c_str(), 2, 1, 0, 0, 100, SORVHELP_DATA_FOLDER_MISSING,
         "the data folder " + missing + " does not exist"},
        {"empty folder", "", 2, 1, 0, 0, 100, SORVHELP_NO_DATA_FOLDER, "no data folder given"},
        {"negative timeout", data.Path.c_str(), 2, 1, 0, 0, -1, SORVHELP_INVALID_ARGUMENT,
         "timeout_ms -1 is negative"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const Call call =
            Show(row.DataDir, row.Language, row.Page, row.Anchor, row.Flags, row.Timeout);
        EXPECT_EQ(call.Code, row.Code) << sorvhelp_result_name(call.Code);
        EXPECT_EQ(call.Message, row.Message);
        // The missing folder would lie inside data, so an empty listing also shows that no call
        // created it.
        EXPECT_EQ(data.Names(), Names{});
    }
}

// A viewer that holds the folder but takes nothing, as one that is still starting.
TEST(HostCApiTest, WithdrawsWhatAViewerDoesNotTake) {
    TempFolder data;
    // Takes the lock but writes no HelpRunning.dat, which is the state the message below
    // describes. Without this hold the call would answer SORVHELP_NO_VIEWER at once instead of
    // waiting its 50 ms, reported as 0.05 s.
    const ViewerHold starting(data);
    const Call show = Show(data.Path.c_str(), 2, 4, 0, 0, 50);
    EXPECT_EQ(show.Code, SORVHELP_NOT_TAKEN);
    EXPECT_EQ(show.Message, "the command was not taken within 0.05 s and was withdrawn; a viewer "
                            "runs (without HelpRunning.dat) but does not take commands");
    char message[256];
    // Even with no time to wait, a held lock makes the answer SORVHELP_NOT_TAKEN and not
    // SORVHELP_NO_VIEWER.
    EXPECT_EQ(sorvhelp_close(data.Path.c_str(), 0, message, sizeof message), SORVHELP_NOT_TAKEN);
    // Checked after both calls, so neither the page command nor the close command may be left for
    // the viewer to find later.
    EXPECT_EQ(data.Names(), Names{".HelpViewer.lock"});
}

// Close or show through the C interface, with the 5 s a host gives them.
Call CloseOrShow(const TempFolder& data, bool close) {
    if (!close) {
        return Show(data.Path.c_str(), 2, 7, 0, 0, 5000);
    }
    char message[512];
    Call call;
    call.Code = sorvhelp_close(data.Path.c_str(), 5000, message, sizeof message);
    call.Message = message;
    return call;
}

// With no viewer holding the folder and no host starting one, the calls wait for nothing and
// write nothing.
TEST(HostCApiTest, AnswersAtOnceWhenNoViewerRuns) {
    const std::string nothingSent = "no viewer runs (no HelpRunning.dat), so nothing was sent";
    struct Row {
        const char* Name;
        bool Close;
        std::string Message;
    };
    const Row rows[] = {
        {"close", true, nothingSent},
        {"show", false, nothingSent + "; start_viewer starts one"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TempFolder data;
        const auto start = std::chrono::steady_clock::now();
        const Call call = CloseOrShow(data, row.Close);
        // Far under the 5 s the call would wait out; a loaded machine or Wine can take 100 ms.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(call.Code, SORVHELP_NO_VIEWER) << sorvhelp_result_name(call.Code);
        EXPECT_EQ(call.Message, row.Message);
        // Not even .HelpViewer.lock may appear: finding out that nobody holds the folder must not
        // create the lock file.
        EXPECT_EQ(data.Names(), Names{});
    }
}

// A viewer still starting, or one another host is starting, is waited for and takes the command.
TEST(HostCApiTest, WaitsForAViewerOnItsWay) {
    using By = ComingViewer::StartedBy;
    struct Row {
        const char* Name;
        bool Close;
        By StartedBy;
    };
    const Row rows[] = {
        {"close, a viewer starting", true, By::Itself},
        {"show, a viewer starting", false, By::Itself},
        {"show, a host starting one", false, By::AnotherHost},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TempFolder data;
        // Created before the clock is read, so part of its 200 ms may be over when the measured
        // time begins.
        ComingViewer viewer(data.Path, row.StartedBy, 200ms);
        const auto start = std::chrono::steady_clock::now();
        const Call call = CloseOrShow(data, row.Close);
        const auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(call.Code, SORVHELP_OK) << sorvhelp_result_name(call.Code);
        EXPECT_EQ(call.Message, "");
        // 50 ms less than the viewer's delay, to allow for that head start, yet long enough to
        // rule out a call that returned without waiting.
        EXPECT_GE(spent, 150ms);
        // Only the number is compared, since a close and a page command have different texts.
        // Exactly one means that the command was neither lost nor sent twice while the call
        // waited.
        EXPECT_EQ(viewer.Taken().size(), 1u);
    }
}

// The settings file of this platform; the registry's writer is tested with the host library's.
#ifndef _WIN32
TEST(HostCApiTest, ClosesThroughTheFolderTheSettingsName) {
    TempFolder config;
    TempFolder data;
    // Points the settings at an empty folder for the length of the test, so the settings of the
    // user running it are neither read nor changed.
    ScopedVariable xdg("XDG_CONFIG_HOME", config.Path);
    char message[256];
    // The rest depends on this file: the close below passes no folder and has only the DataDir
    // written here to go by.
    ASSERT_EQ(sorvhelp_write_settings("/opt/sorvanta", data.Path.c_str(), message, sizeof message),
              SORVHELP_OK)
        << message;
    EXPECT_EQ(config.Read("MORVELA/Sorvanta 3.4.conf"),
              "ProgramDir=/opt/sorvanta\nDataDir=" + data.Path + "\n");
    FakeViewer viewer(data.Path);
    // A null folder means the DataDir of the settings. An empty string does not; it is refused
    // with SORVHELP_NO_DATA_FOLDER.
    EXPECT_EQ(sorvhelp_close(nullptr, 2000, message, sizeof message), SORVHELP_OK) << message;
    EXPECT_EQ(viewer.Taken(), Names{"2"});
}

TEST(HostCApiTest, ReportsAMissingSettingsFolderOrValue) {
    TempFolder config;
    char message[256];
    {
        // The settings folder can be named here but holds no file, which is told apart from the
        // case further down, where no settings folder can be named at all.
        ScopedVariable xdg("XDG_CONFIG_HOME", config.Path);
        EXPECT_EQ(sorvhelp_close(nullptr, 0, message, sizeof message), SORVHELP_NO_DATA_FOLDER);
        EXPECT_EQ(std::string(message),
                  "no readable DataDir is set in " + config.Path + "/MORVELA/Sorvanta 3.4.conf");
    }
    // Both variables have to go: by the XDG convention, .config under HOME is used when
    // XDG_CONFIG_HOME is not set.
    ScopedVariable xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedVariable home("HOME", std::nullopt);
    EXPECT_EQ(sorvhelp_close(nullptr, 0, message, sizeof message), SORVHELP_NO_CONFIG_FOLDER);
    EXPECT_EQ(sorvhelp_write_settings("/opt/sorvanta", "/tmp", message, sizeof message),
              SORVHELP_NO_CONFIG_FOLDER);
}

TEST(HostCApiTest, RefusesFoldersTheSettingsCannotKeep) {
    TempFolder config;
    ScopedVariable xdg("XDG_CONFIG_HOME", config.Path);
    // Longer than the 255 bytes Linux file systems commonly allow for one name, so no such folder
    // exists either. The answer is still SORVHELP_INVALID_FOLDER, not
    // SORVHELP_DATA_FOLDER_MISSING.
    const std::string tooLong(500, 'a');
    // Kept apart from config, whose listing has to stay empty for every row.
    TempFolder other;
    other.Write("file", "");
    const std::string file = other.File("file");
    struct Row {
        const char* Name;
        const char* Program;
        const char* Data;
        int Code;
    };
    // The last two as sorvhelpctl setup refuses them.
    const Row rows[] = {
        {"empty program folder", "", "/tmp", SORVHELP_INVALID_FOLDER},
        {"data folder a regular file", "/opt", file.c_str(), SORVHELP_DATA_FOLDER_MISSING},
        {"data folder where nothing can be written", "/opt", "/proc", SORVHELP_WRITE_FAILED},
        {"data folder of 500 bytes", "/opt", tooLong.c_str(), SORVHELP_INVALID_FOLDER},
        {"line end", "/opt\n", "/tmp", SORVHELP_INVALID_FOLDER},
        {"no program folder", nullptr, "/tmp", SORVHELP_INVALID_ARGUMENT},
        {"no data folder", "/opt", nullptr, SORVHELP_INVALID_ARGUMENT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Starts empty so that any text found afterwards was written by the refusing call.
        char message[256] = "";
        EXPECT_EQ(sorvhelp_write_settings(row.Program, row.Data, message, sizeof message),
                  row.Code);
        EXPECT_NE(std::string(message), "");
        // A refusal leaves no trace, not even the MORVELA folder that a successful write creates.
        EXPECT_EQ(config.Names(), Names{});
    }
}
#else
class HostCApiRegistryTest : public ScratchRegistryTest {
  protected:
    // Reads a value of the settings key as bytes in the ANSI code page. Any failure, including a
    // value that does not fit the buffer, gives "(missing)", which equals no path a test expects.
    std::string Stored(const char* name) {
        char data[1024];
        DWORD size = sizeof data;
        // RRF_RT_REG_SZ makes a value of another type fail, and RegGetValueA adds a missing end to
        // the text, so data can be read as a C string without looking at size.
        if (RegGetValueA(Scratch, "Software\\MORVELA\\Sorvanta 3.4", name, RRF_RT_REG_SZ, nullptr,
                         data, &size) != ERROR_SUCCESS) {
            return "(missing)";
        }
        return std::string(data);
    }
};

// UTF-8 in, the viewer's code page (1252 here) in the registry, and UTF-8 back in messages.
TEST_F(HostCApiRegistryTest, NamesFoldersInTheViewersCodePageOrRefusesThem) {
    TempFolder data;
    // One folder in two spellings: é is the single byte E9 in code page 1252 and the bytes C3 A9
    // in UTF-8. The folder is created under the first and given to the library under the second.
    const std::string ansi = data.File("caf\xE9");
    ASSERT_TRUE(CreateDirectoryA(ansi.c_str(), nullptr));
    const std::string utf8 = data.File("caf\xC3\xA9");
    char message[512];
    ASSERT_EQ(sorvhelp_write_settings("C:\\Sorvanta", utf8.c_str(), message, sizeof message),
              SORVHELP_OK)
        << message;
    EXPECT_EQ(Stored("DataDir"), ansi);
    FakeViewer viewer(ansi);
    EXPECT_EQ(sorvhelp_close(nullptr, 2000, message, sizeof message), SORVHELP_OK) << message;
    EXPECT_EQ(viewer.Taken(), Names{"2"});

    // ï exists in code page 1252, so this name can be converted and the folder is merely missing.
    // The message has to give it back in UTF-8, byte for byte as passed.
    const std::string missing = data.File("na\xC3\xAFve");
    EXPECT_EQ(sorvhelp_close(missing.c_str(), 0, message, sizeof message),
              SORVHELP_DATA_FOLDER_MISSING);
    EXPECT_EQ(std::string(message), "the data folder " + missing + " does not exist");

    // Two Japanese characters that code page 1252 lacks, so the name is refused whether it comes
    // as a setting or as an argument.
    const std::string unnameable = data.File("\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(sorvhelp_write_settings("C:\\Sorvanta", unnameable.c_str(), message, sizeof message),
              SORVHELP_UNNAMEABLE_FOLDER);
    // The refused write must leave the earlier DataDir in place.
    EXPECT_EQ(Stored("DataDir"), ansi);
    EXPECT_EQ(sorvhelp_close(unnameable.c_str(), 0, message, sizeof message),
              SORVHELP_UNNAMEABLE_FOLDER);
    EXPECT_NE(std::string(message).find(unnameable), std::string::npos) << message;

    // Stored by another program as a wide text the code page lacks: refused, not approximated.
    const std::wstring stored = L"C:\\\u65E5\u672C";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(Scratch, "Software\\MORVELA\\Sorvanta 3.4", 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    // The size is in bytes and counts the terminating null: 5 characters and the null are 6 units
    // of 2 bytes, 12 in all.
    ASSERT_EQ(RegSetValueExW(key, L"DataDir", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(stored.c_str()),
                             static_cast<DWORD>((stored.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(sorvhelp_close(nullptr, 0, message, sizeof message), SORVHELP_UNNAMEABLE_FOLDER);
    // U+65E5 and U+672C in UTF-8. The message can only contain them if the value was read as wide
    // text; a read through the code page would have replaced them.
    EXPECT_NE(std::string(message).find("C:\\\xE6\x97\xA5\xE6\x9C\xAC"), std::string::npos)
        << message;
}
#endif

TEST(HostCApiTest, TellsWhetherALiveViewerHoldsTheFolder) {
    TempFolder data;
    // Neither answer the call can give, so the 0 expected below must have been written by it.
    int running = -1;
    char message[256];
    // A marker a killed viewer left behind is not a running viewer; the lock a live one holds is.
    data.Write("HelpRunning.dat", "");
    EXPECT_EQ(sorvhelp_is_running(data.Path.c_str(), &running, message, sizeof message),
              SORVHELP_OK);
    EXPECT_EQ(running, 0);
    {
        const ViewerHold live(data);
        EXPECT_EQ(sorvhelp_is_running(data.Path.c_str(), &running, message, sizeof message),
                  SORVHELP_OK);
        EXPECT_EQ(running, 1);
    }
    EXPECT_EQ(sorvhelp_is_running(data.Path.c_str(), &running, message, sizeof message),
              SORVHELP_OK);
    EXPECT_EQ(running, 0);
    // Set back so that the 0 after the failing call shows that running is written on this error as
    // well, not left over from the call before.
    running = -1;
    EXPECT_EQ(sorvhelp_is_running(data.File("missing").c_str(), &running, message, sizeof message),
              SORVHELP_DATA_FOLDER_MISSING);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(sorvhelp_is_running(data.Path.c_str(), nullptr, message, sizeof message),
              SORVHELP_INVALID_ARGUMENT);
}

TEST(HostCApiTest, CutsTheMessageToTheBufferAndAlwaysEndsIt) {
    TempFolder data;
    // "é" is two bytes; a cut never leaves half of it.
    const std::string folder = data.File("caf\xc3\xa9");
    const std::string whole = "the data folder " + folder + " does not exist";
    // The cuts are measured from the first byte of é. A size counts the terminating null: if
    // accent were 40, size 42 would leave room for 41 bytes, the last being half the letter, so
    // the text is cut back to 40. Size 43 has room for 42 bytes and keeps the letter whole.
    const std::size_t accent = whole.find('\xc3');
    struct Row {
        const char* Name;
        std::size_t Size;
        std::string Expected;
    };
    const Row rows[] = {
        {"one byte holds only the end", 1, ""},
        {"cut inside the two-byte letter", accent + 2, whole.substr(0, accent)},
        {"cut after the letter", accent + 3, whole.substr(0, accent + 2)},
        {"exactly fits", whole.size() + 1, whole},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Eight bytes more than the call is told about; they must still be x afterwards.
        std::vector<char> buffer(row.Size + 8, 'x');
        EXPECT_EQ(sorvhelp_close(folder.c_str(), 0, buffer.data(), row.Size),
                  SORVHELP_DATA_FOLDER_MISSING);
        EXPECT_EQ(std::string(buffer.data()), row.Expected);
        // Nothing past the size given is touched.
        EXPECT_EQ(std::string(buffer.data() + row.Size, 8), std::string(8, 'x'));
    }
    // A caller that wants no message may pass null with size 0 and still gets the code.
    EXPECT_EQ(sorvhelp_close(folder.c_str(), 0, nullptr, 0), SORVHELP_DATA_FOLDER_MISSING);
    char untouched = 'x';
    // With size 0 there is no room even for the terminating null, so a real pointer must not be
    // written through either.
    EXPECT_EQ(sorvhelp_close(folder.c_str(), 0, &untouched, 0), SORVHELP_DATA_FOLDER_MISSING);
    EXPECT_EQ(untouched, 'x');
}

TEST(HostCApiTest, KeepsTheMessageOnOneLine) {
    TempFolder data;
    // The line end belongs to the folder's name and would split the message in two; it comes back
    // as one space.
    const std::string folder = data.File("two\nlines");
    char message[512];
    EXPECT_EQ(sorvhelp_close(folder.c_str(), 0, message, sizeof message),
              SORVHELP_DATA_FOLDER_MISSING);
    EXPECT_EQ(std::string(message),
              "the data folder " + data.File("two lines") + " does not exist");
}

TEST(HostCxxLayerTest, GivesTheCodeItsNameAndMessage) {
    TempFolder data;
    {
        // Ends with this scope, so that the Close after it finds no viewer.
        FakeViewer viewer(data.Path);
        const sorvhelp::HostCallResult shown = sorvhelp::ShowPage(data.Path.c_str(), 2, 0);
        EXPECT_TRUE(shown.Ok()) << shown.Message;
        EXPECT_STREQ(shown.Name(), "SORVHELP_OK");
        // Only language 2 and page 0 were passed; the anchor and flags left out are sent as 0.
        EXPECT_EQ(viewer.Taken(), Names{"1 2 0 0 0"});
    }
    const sorvhelp::HostCallResult closed = sorvhelp::Close(data.Path.c_str(), 10ms);
    EXPECT_EQ(closed.Code, SORVHELP_NO_VIEWER);
    EXPECT_STREQ(closed.Name(), "SORVHELP_NO_VIEWER");
    EXPECT_NE(closed.Message.find("nothing was sent"), std::string::npos) << closed.Message;
    // Starts as the opposite of the expected answer, so a call that left it alone would fail the
    // check.
    bool running = true;
    EXPECT_TRUE(sorvhelp::IsRunning(data.Path.c_str(), running).Ok());
    EXPECT_FALSE(running);
    {
        const ViewerHold live(data);
        EXPECT_TRUE(sorvhelp::IsRunning(data.Path.c_str(), running).Ok());
        EXPECT_TRUE(running);
    }
    // Six bytes with a null in the middle. Passed on as a C string this would shrink to "/opt", so
    // the C++ layer has to refuse it while the full length is still known.
    EXPECT_EQ(sorvhelp::WriteSettings(std::string("/opt\0x", 6), data.Path).Code,
              SORVHELP_INVALID_FOLDER);
}

} // namespace
