#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The user's settings store as the lookup needs it: keys opened one inside another, read only.
class SettingsStore {
  public:
    using Key = int;
    virtual ~SettingsStore() = default;
    // Opens a subkey of parent, or of the user's root when parent is empty.
    virtual std::optional<Key> OpenKey(std::optional<Key> parent, std::string_view name) = 0;
    // Reads a value's data into buffer; fails when it is missing or needs more than capacity.
    virtual bool ReadValue(Key key, std::string_view name, char* buffer, std::size_t capacity) = 0;
    virtual void CloseKey(Key key) = 0;
};

// The key that holds the two values, each level opened inside the one before.
inline constexpr std::array<std::string_view, 3> SettingsKeyPath = {"Software", "MORVELA",
                                                                    "Sorvanta 3.4"};

// The bytes a value may take, its terminating zero included.
inline constexpr std::size_t ValueCapacity = 500;

struct InstallLocations {
    std::string ProgramDir;
    std::string DataDir;
};

// Reads "ProgramDir" and "DataDir" of the key Software / MORVELA / Sorvanta 3.4. A key that
// cannot be opened leaves both empty, a value that cannot be read leaves its own empty.
InstallLocations LookUpInstallLocations(SettingsStore& store);

// The current user's settings store on this platform.
InstallLocations LookUpInstallLocations();
