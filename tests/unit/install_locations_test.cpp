/*
 * Checks how the program and data folders are looked up through a settings store. An in-memory
 * store answers from plain maps and logs the calls, so the tests can compare both the values found
 * and the exact order of opening, reading and closing. The last test runs the same lookup on the
 * store that reads environment variables.
 */
#include "settings/install_locations.h"
#include "settings/settings_store.h"
#include "support/test_folders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

// A store held in memory that records every call made to it.
class MemoryStore : public SettingsStore {
  public:
    // Each level needs its own entry, so erasing one makes the lookup stop at that level.
    std::set<std::string> Keys = {"Software", "Software/MORVELA", "Software/MORVELA/Sorvanta 3.4"};
    std::map<std::string, std::string> Values;
    std::vector<std::string> Calls;

    std::optional<Key> OpenKey(std::optional<Key> parent, std::string_view name) override {
        std::string path = parent ? Paths.at(*parent) + "/" : "";
        path += name;
        // Logged before the key is looked for, so a failed opening appears in Calls too.
        Calls.push_back("open " + path);
        if (!Keys.count(path)) {
            return std::nullopt;
        }
        Paths[NextKey] = path;
        return NextKey++;
    }
    bool ReadValue(Key key, std::string_view name, char* buffer, std::size_t capacity) override {
        Calls.push_back("read " + std::string(name) + " " + std::to_string(capacity));
        auto value = Values.find(Paths.at(key) + "/" + std::string(name));
        // A value larger than the buffer fails as a whole, with nothing copied. On success the
        // size is not reported and no zero is added, so the caller has to find the end of the text
        // itself.
        if (value == Values.end() || value->second.size() > capacity) {
            return false;
        }
        std::memcpy(buffer, value->second.data(), value->second.size());
        return true;
    }
    void CloseKey(Key key) override {
        Calls.push_back("close " + Paths.at(key));
        // Once erased, any further use of this key makes Paths.at throw, so reading from a closed
        // key or closing it twice fails the test.
        Paths.erase(key);
    }

    std::map<Key, std::string> Paths;
    Key NextKey = 1;
};

const std::string Inner = "Software/MORVELA/Sorvanta 3.4/";

// Registry text data carries its terminating zero.
std::string Text(const std::string& value) {
    return value + '\0';
}

TEST(LookUpInstallLocations, ReadsBothValuesAndClosesInnermostFirst) {
    MemoryStore store;
    // The trailing backslash here and the spaces in the other value must come back untouched: the
    // lookup does no trimming.
    store.Values[Inner + "ProgramDir"] = Text("C:/Program Files/Sorvanta\\");
    store.Values[Inner + "DataDir"] = Text(" /data ");
    const InstallLocations found = LookUpInstallLocations(store);
    EXPECT_EQ(found.ProgramDir, "C:/Program Files/Sorvanta\\");
    EXPECT_EQ(found.DataDir, " /data ");
    EXPECT_EQ(store.Calls,
              (std::vector<std::string>{"open Software", "open Software/MORVELA",
                                        "open Software/MORVELA/Sorvanta 3.4", "read ProgramDir 500",
                                        "read DataDir 500", "close Software/MORVELA/Sorvanta 3.4",
                                        "close Software/MORVELA", "close Software"}));
}

TEST(LookUpInstallLocations, MissingKeyLeavesBothEmptyAndClosesOnlyWhatWasOpened) {
    struct Row {
        const char* Missing;
        std::vector<std::string> Calls;
    };
    const Row rows[] = {
        {"Software", {"open Software"}},
        {"Software/MORVELA", {"open Software", "open Software/MORVELA", "close Software"}},
        {"Software/MORVELA/Sorvanta 3.4",
         {"open Software", "open Software/MORVELA", "open Software/MORVELA/Sorvanta 3.4",
          "close Software/MORVELA", "close Software"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Missing);
        MemoryStore store;
        store.Keys.erase(row.Missing);
        // Both values are present, so the empty results come from the key that could not be opened
        // and not from absent data.
        store.Values[Inner + "ProgramDir"] = Text("/p");
        store.Values[Inner + "DataDir"] = Text("/d");
        const InstallLocations found = LookUpInstallLocations(store);
        EXPECT_EQ(found.ProgramDir, "");
        EXPECT_EQ(found.DataDir, "");
        EXPECT_EQ(store.Calls, row.Calls);
    }
}

TEST(LookUpInstallLocations, EachValueFailsOnItsOwn) {
    struct Row {
        const char* Name;
        std::optional<std::string> ProgramDir;
        std::optional<std::string> DataDir;
        std::string ExpectedProgramDir;
        std::string ExpectedDataDir;
    };
    // The buffer holds 500 bytes, terminating zero included: 499 characters make 500 bytes and
    // fit, 500 characters make 501 and do not. Data that fills the buffer without any zero is
    // taken as 500 characters, so the reader must not run past the buffer. The text with a zero
    // inside is built with its length, 7, since a plain literal would end at "/p".
    const Row rows[] = {
        {"only DataDir", std::nullopt, Text("/d"), "", "/d"},
        {"only ProgramDir", Text("/p"), std::nullopt, "/p", ""},
        {"499 characters fit", Text(std::string(499, 'p')), Text("/d"), std::string(499, 'p'),
         "/d"},
        {"500 characters do not", Text(std::string(500, 'p')), Text("/d"), "", "/d"},
        {"empty text", Text(""), Text("/d"), "", "/d"},
        {"other type taken up to its first zero", std::string("/p\0junk", 7), Text("/d"), "/p",
         "/d"},
        {"no zero in a full buffer", std::string(500, 'd'), Text("/d"), std::string(500, 'd'),
         "/d"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        MemoryStore store;
        // An absent optional leaves the value out of the store, unlike Text(""), which stores a
        // single zero byte.
        if (row.ProgramDir) {
            store.Values[Inner + "ProgramDir"] = *row.ProgramDir;
        }
        if (row.DataDir) {
            store.Values[Inner + "DataDir"] = *row.DataDir;
        }
        const InstallLocations found = LookUpInstallLocations(store);
        EXPECT_EQ(found.ProgramDir, row.ExpectedProgramDir);
        EXPECT_EQ(found.DataDir, row.ExpectedDataDir);
        // Both reads are tried once, whatever the first one gave.
        EXPECT_EQ(std::count(store.Calls.begin(), store.Calls.end(), "read ProgramDir 500"), 1);
        EXPECT_EQ(std::count(store.Calls.begin(), store.Calls.end(), "read DataDir 500"), 1);
    }
}

// The folders a preview hands the viewer it starts, with the registry's limit on a value.
TEST(EnvironmentSettings, GiveBothFoldersWithinTheValuesLimit) {
    {
        // Tested in a block of its own, before the variables below are set.
        ScopedVariable data("SORVHELP_DATA_DIR", std::nullopt);
        EXPECT_FALSE(EnvironmentSettingsStore::Given());
    }
    ScopedVariable program("SORVHELP_PROGRAM_DIR", "C:\\Preview\\program\\");
    ScopedVariable data("SORVHELP_DATA_DIR", "C:\\Preview\\data\\");
    EXPECT_TRUE(EnvironmentSettingsStore::Given());
    EnvironmentSettingsStore store;
    InstallLocations locations = LookUpInstallLocations(store);
    EXPECT_EQ(locations.ProgramDir, "C:\\Preview\\program\\");
    EXPECT_EQ(locations.DataDir, "C:\\Preview\\data\\");

    // The terminating zero counts here too: ValueCapacity characters are one too many and give an
    // empty folder, while one fewer is the longest that fits.
    ScopedVariable tooLong("SORVHELP_PROGRAM_DIR", std::string(ValueCapacity, 'a'));
    ScopedVariable longest("SORVHELP_DATA_DIR", std::string(ValueCapacity - 1, 'b'));
    // The store made before the change must give the new values, so it may not keep what it read
    // the first time.
    locations = LookUpInstallLocations(store);
    EXPECT_EQ(locations.ProgramDir, "");
    EXPECT_EQ(locations.DataDir, std::string(ValueCapacity - 1, 'b'));
}

} // namespace
