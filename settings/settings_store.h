#pragma once

#include "settings/install_locations.h"

#include <map>

// The settings of one process, from its environment: ProgramDir from SORVHELP_PROGRAM_DIR and
// DataDir from SORVHELP_DATA_DIR, with the registry's limits. The viewer reads them in place of the
// settings store when SORVHELP_DATA_DIR is set, so that a viewer started for a preview reads
// private folders and the host's registry values stay as they are, and one a host starts for
// another data folder than the settings' serves that folder.
class EnvironmentSettingsStore : public SettingsStore {
  public:
    // Whether this process was given its settings so.
    static bool Given();
    std::optional<Key> OpenKey(std::optional<Key> parent, std::string_view name) override;
    bool ReadValue(Key key, std::string_view name, char* buffer, std::size_t capacity) override;
    void CloseKey(Key) override {}
};

#ifndef _WIN32

// The settings store as per-user files: the key "Software" is the user's configuration folder
// ($XDG_CONFIG_HOME, else $HOME/.config), a key below it is a folder of that name, and the last
// key is a file with ".conf" appended, holding "Name=value" lines. Values are matched without
// regard to ASCII case and taken byte for byte; blank, '#', ';' and "[section]" lines are
// skipped, and the first of two equal names counts. A value holding a zero byte cannot be read, as
// one too long for the buffer cannot. The file may be a link, but only a regular file is read,
// without blocking, and a line is never kept longer than a value needs: a line of any length is
// passed over, and the values after it are read.
class SettingsFileStore : public SettingsStore {
  public:
    std::optional<Key> OpenKey(std::optional<Key> parent, std::string_view name) override;
    bool ReadValue(Key key, std::string_view name, char* buffer, std::size_t capacity) override;
    void CloseKey(Key key) override;

  private:
    // Keys above this depth are folders; a key at it is a settings file.
    static constexpr int FileDepth = 2;
    struct OpenedKey {
        int Depth = 0;
        // The folder, or at FileDepth the settings file.
        std::string Folder;
    };
    std::map<Key, OpenedKey> Opened;
    Key NextKey = 1;
};

// A settings line's name and value. Blank, comment ('#', ';') and section ('[') lines, and lines
// without '=', hold none; a trailing CR belongs to the line end.
struct SettingsLine {
    std::string_view Name;
    std::string_view Value;
};
std::optional<SettingsLine> ParseSettingsLine(std::string_view line);

// The value of the first line naming it in a settings text, without its line end.
std::optional<std::string_view> FindSettingsValue(std::string_view text, std::string_view name);

// The value of the first line naming it in the settings file at path (links followed), read in
// pieces: nothing when no line names it, when the file is not a regular file that can be read, or
// when that first line's value is longer than limit bytes or holds a zero byte.
std::optional<std::string> ReadSettingsValue(const std::string& path, std::string_view name,
                                             std::size_t limit);

// Names match without regard to ASCII case, as registry value names do.
bool SameSettingsName(std::string_view a, std::string_view b);

// The configuration folder that stands for the key "Software"; empty when neither variable is set.
std::string UserConfigFolder();

// The settings file that stands for the innermost key; empty without a configuration folder.
std::string UserSettingsFile();

#endif
