#include "settings/install_locations.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

// A successful read replaces the field with the text up to its first zero byte, never reading
// past the buffer even when the data holds no zero.
void ReadFolder(SettingsStore& store, SettingsStore::Key key, std::string_view name,
                std::string& field) {
    std::array<char, ValueCapacity> scratch{};
    if (store.ReadValue(key, name, scratch.data(), scratch.size())) {
        field.assign(scratch.data(), strnlen(scratch.data(), scratch.size()));
    }
}

} // namespace

InstallLocations LookUpInstallLocations(SettingsStore& store) {
    InstallLocations locations;
    std::vector<SettingsStore::Key> opened;
    for (std::string_view name : SettingsKeyPath) {
        std::optional<SettingsStore::Key> parent;
        if (!opened.empty()) {
            parent = opened.back();
        }
        std::optional<SettingsStore::Key> key = store.OpenKey(parent, name);
        if (!key) {
            break;
        }
        opened.push_back(*key);
    }
    if (opened.size() == SettingsKeyPath.size()) {
        ReadFolder(store, opened.back(), "ProgramDir", locations.ProgramDir);
        ReadFolder(store, opened.back(), "DataDir", locations.DataDir);
    }
    for (auto key = opened.rbegin(); key != opened.rend(); ++key) {
        store.CloseKey(*key);
    }
    return locations;
}
