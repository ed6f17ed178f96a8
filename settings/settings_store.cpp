/*
 * Supplies the stores that LookUpInstallLocations walks: environment variables, the Windows
 * registry, or a per-user settings file on other platforms. The environment comes first and
 * replaces the platform's store entirely, so the two are not mixed value by value. The lookup
 * opens keys from the outside in, reads from the innermost, then closes them. In the file store,
 * opening a key only settles a path and checks it; each value read goes through the file again,
 * cutting it into lines and parsing them one at a time.
 */
#include "settings/settings_store.h"

#include <cstdlib>
#include <cstring>

namespace {

// Names are matched exactly here, case included; any other name gives nullptr, which makes
// ReadValue fail.
const char* EnvironmentName(std::string_view valueName) {
    return valueName == "ProgramDir" ? "SORVHELP_PROGRAM_DIR"
           : valueName == "DataDir"  ? "SORVHELP_DATA_DIR"
                                     : nullptr;
}

} // namespace

// Only the data folder's variable decides, and an empty one counts as unset: SORVHELP_PROGRAM_DIR
// alone leaves the platform's store in use.
bool EnvironmentSettingsStore::Given() {
    const char* data = std::getenv("SORVHELP_DATA_DIR");
    return data != nullptr && *data != '\0';
}

// There are no levels to open, so each one succeeds with the same key and the lookup goes on to
// ReadValue. CloseKey does nothing, so closing that key several times is harmless.
std::optional<SettingsStore::Key> EnvironmentSettingsStore::OpenKey(std::optional<Key>,
                                                                    std::string_view) {
    return 1;
}

bool EnvironmentSettingsStore::ReadValue(Key, std::string_view name, char* buffer,
                                         std::size_t capacity) {
    const char* variable = EnvironmentName(name);
    const char* value = variable != nullptr ? std::getenv(variable) : nullptr;
    // The added 1 is the terminating zero: with a capacity of 500, a value of 499 bytes fits and
    // one of 500 fails.
    if (value == nullptr || std::strlen(value) + 1 > capacity) {
        return false;
    }
    std::memcpy(buffer, value, std::strlen(value) + 1);
    return true;
}

#ifdef _WIN32

#include <windows.h>

namespace {

// The registry itself, under the current user's hive, opened read only.
class RegistryStore : public SettingsStore {
  public:
    std::optional<Key> OpenKey(std::optional<Key> parent, std::string_view name) override {
        HKEY opened = nullptr;
        const std::string subkey(name);
        HKEY root = parent ? Handles.at(*parent) : HKEY_CURRENT_USER;
        if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        Handles[NextKey] = opened;
        return NextKey++;
    }
    bool ReadValue(Key key, std::string_view name, char* buffer, std::size_t capacity) override {
        // The call takes the buffer's size in bytes and fails when the data needs more. Registry
        // text may be stored without a terminating zero, which is why ReadFolder bounds its search
        // for one.
        DWORD size = static_cast<DWORD>(capacity);
        const std::string valueName(name);
        return RegQueryValueExA(Handles.at(key), valueName.c_str(), nullptr, nullptr,
                                reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS;
    }
    void CloseKey(Key key) override {
        RegCloseKey(Handles.at(key));
        Handles.erase(key);
    }

  private:
    // Maps the small numbers handed out as keys to the open handles; an entry lasts until
    // CloseKey, and numbers are not reused.
    std::map<Key, HKEY> Handles;
    Key NextKey = 1;
};

} // namespace

InstallLocations LookUpInstallLocations() {
    if (EnvironmentSettingsStore::Given()) {
        EnvironmentSettingsStore store;
        return LookUpInstallLocations(store);
    }
    RegistryStore store;
    return LookUpInstallLocations(store);
}

#else

#include "common/file_access.h"
#include "common/file_names.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The result is a view into text and lives no longer than it. A last line without a newline is
// still examined.
std::optional<std::string_view> FindSettingsValue(std::string_view text, std::string_view name) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const std::optional<SettingsLine> entry = ParseSettingsLine(line);
        if (entry && SameSettingsName(entry->Name, name)) {
            return entry->Value;
        }
    }
    return std::nullopt;
}

// Chunks may end anywhere, so line carries an unfinished line from one chunk to the next. For
// "DataDir" and a limit of 499, keep is 7 + 1 + 499 + 1 = 508 bytes.
std::optional<std::string> ReadSettingsValue(const std::string& path, std::string_view name,
                                             std::size_t limit) {
    // A line naming the value needs no more than the name, '=', the value and a CR: the rest of a
    // longer line is not kept, and the line's value is then too long.
    const std::size_t keep = name.size() + 1 + limit + 1;
    std::string line;
    bool cut = false;
    bool found = false;
    std::optional<std::string> value;
    // The first line naming the value counts, even when its value cannot be used.
    const auto lineEnded = [&] {
        const std::optional<SettingsLine> entry = ParseSettingsLine(line);
        if (entry && SameSettingsName(entry->Name, name)) {
            found = true;
            // The cut test is needed besides the size test: a cut line whose last kept byte
            // happens to be a CR would lose it in parsing and seem to fit.
            if (!cut && entry->Value.size() <= limit &&
                entry->Value.find('\0') == std::string_view::npos) {
                value = std::string(entry->Value);
            }
        }
        line.clear();
        cut = false;
        return !found;
    };
    const auto take = [&](std::string_view chunk) {
        while (!chunk.empty()) {
            const std::size_t end = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, end);
            // Cannot wrap below zero, since line never grows past keep.
            const std::size_t room = keep - line.size();
            line.append(piece.substr(0, room));
            cut = cut || piece.size() > room;
            if (end == std::string_view::npos) {
                return true;
            }
            chunk.remove_prefix(end + 1);
            // Once the name is found, the false from lineEnded is passed on to end the reading, so
            // a later line of the same name cannot replace the result.
            if (!lineEnded()) {
                return false;
            }
        }
        return true;
    };
    if (ReadFileChunks(path, take, FinalLink::Followed) != FileState::Regular) {
        return std::nullopt;
    }
    // The last line may lack a newline, so it is handled after the reading ends.
    if (!found && (!line.empty() || cut)) {
        lineEnded();
    }
    return value;
}

// The CR goes first, so a line holding only a CR counts as blank. The first '=' splits the line:
// "DataDir=/a=b" gives "DataDir" and "/a=b". Spaces are kept on both sides, and both views point
// into line.
std::optional<SettingsLine> ParseSettingsLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const std::size_t equals = line.find('=');
    if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[' ||
        equals == std::string_view::npos) {
        return std::nullopt;
    }
    return SettingsLine{line.substr(0, equals), line.substr(equals + 1)};
}

bool SameSettingsName(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // The sizes must be compared first, because std::equal reads as many bytes of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

std::string UserConfigFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && *configHome != '\0') {
        return configHome;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return JoinPath(home, ".config");
    }
    return {};
}

// Must build the same path as the chain of OpenKey calls: the configuration folder, then MORVELA,
// then "Sorvanta 3.4.conf".
std::string UserSettingsFile() {
    const std::string configFolder = UserConfigFolder();
    if (configFolder.empty()) {
        return {};
    }
    return JoinPath(JoinPath(configFolder, SettingsKeyPath[1]), SettingsKeyPath[2]) + ".conf";
}

// The outermost name is ignored, as the configuration folder stands for it. Depths 0 and 1 must be
// existing folders; depth 2 is the file.
std::optional<SettingsStore::Key> SettingsFileStore::OpenKey(std::optional<Key> parent,
                                                             std::string_view name) {
    OpenedKey opened;
    if (!parent) {
        opened.Folder = UserConfigFolder();
    } else {
        const OpenedKey& outer = Opened.at(*parent);
        opened.Depth = outer.Depth + 1;
        opened.Folder = JoinPath(outer.Folder, name);
    }
    if (opened.Depth < FileDepth) {
        if (opened.Folder.empty() || !IsFolder(opened.Folder)) {
            return std::nullopt;
        }
    } else {
        opened.Folder += ".conf";
        // Refuses the first chunk: the call is made only to learn whether this is a readable
        // regular file, not for its contents.
        const auto opens = [](std::string_view) { return false; };
        if (ReadFileChunks(opened.Folder, opens, FinalLink::Followed) != FileState::Regular) {
            return std::nullopt;
        }
    }
    Opened[NextKey] = std::move(opened);
    return NextKey++;
}

// With a capacity of 500 the value may take 499 bytes, so the zero lands at index 499 at the
// latest. A key that is a folder holds no values.
bool SettingsFileStore::ReadValue(Key key, std::string_view name, char* buffer,
                                  std::size_t capacity) {
    const OpenedKey& opened = Opened.at(key);
    if (opened.Depth < FileDepth) {
        return false;
    }
    // Like a text value of the registry, the data carries its terminating zero.
    const std::optional<std::string> value =
        ReadSettingsValue(opened.Folder, name, capacity == 0 ? 0 : capacity - 1);
    if (!value) {
        return false;
    }
    std::memcpy(buffer, value->data(), value->size());
    buffer[value->size()] = '\0';
    return true;
}

void SettingsFileStore::CloseKey(Key key) {
    Opened.erase(key);
}

InstallLocations LookUpInstallLocations() {
    if (EnvironmentSettingsStore::Given()) {
        EnvironmentSettingsStore store;
        return LookUpInstallLocations(store);
    }
    SettingsFileStore store;
    return LookUpInstallLocations(store);
}

#endif
