#include "settings/settings_store.h"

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
    std::map<Key, HKEY> Handles;
    Key NextKey = 1;
};

} // namespace

InstallLocations LookUpInstallLocations() {
    RegistryStore store;
    return LookUpInstallLocations(store);
}

#else

#include "common/file_access.h"
#include "common/file_names.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

std::string UserSettingsFile() {
    const std::string configFolder = UserConfigFolder();
    if (configFolder.empty()) {
        return {};
    }
    return JoinPath(JoinPath(configFolder, SettingsKeyPath[1]), SettingsKeyPath[2]) + ".conf";
}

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
        FileText file =
            ReadFileText(opened.Folder + ".conf", SettingsTextLimit, FinalLink::Followed);
        if (file.State != FileState::Regular) {
            return std::nullopt;
        }
        opened.Text = std::move(file.Text);
    }
    Opened[NextKey] = std::move(opened);
    return NextKey++;
}

bool SettingsFileStore::ReadValue(Key key, std::string_view name, char* buffer,
                                  std::size_t capacity) {
    const OpenedKey& opened = Opened.at(key);
    if (!opened.Text) {
        return false;
    }
    const std::optional<std::string_view> value = FindSettingsValue(*opened.Text, name);
    // Like a text value of the registry, the data carries its terminating zero.
    if (!value || value->size() + 1 > capacity) {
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
    SettingsFileStore store;
    return LookUpInstallLocations(store);
}

#endif
