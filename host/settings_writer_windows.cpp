/*
 * Turns UTF-8 folder names into the 8-bit text of the system's code page, stores them as two
 * values under one key of the current user, and checks stored values for names that text cannot
 * hold. FolderForViewer does the conversion for new folders and again for stored ones, so both are
 * judged by one rule. WriteSettings expects folders already converted.
 */
#include "host/host_channel.h"
#include "host/system_message.h"

#include <windows.h>

namespace sorvhelp::host {

// The settings writer on the registry key the viewer reads, and the folder texts it names.

namespace {

// Puts a backslash between levels but none in front, as the registry calls want it: levels A and B
// give A\B.
std::string KeyPath() {
    std::string path;
    for (std::string_view level : SettingsKeyPath) {
        path += (path.empty() ? "" : "\\") + std::string(level);
    }
    return path;
}

} // namespace

std::string SettingsPlace() {
    return "HKEY_CURRENT_USER\\" + KeyPath();
}

// The text goes through UTF-16, and either step may refuse it. On code page 1252 an é passes,
// while a Cyrillic letter is refused. The folder is cleared first, so it is empty after a failure,
// and utf8 must not point into it. Empty input succeeds with an empty folder, which the caller has
// to judge.
HostResult FolderForViewer(std::string_view valueName, std::string_view utf8, std::string& folder) {
    folder.clear();
    if (utf8.empty()) {
        return {};
    }
    const std::optional<std::wstring> wide = ExactWideFrom(utf8, CP_UTF8);
    if (!wide) {
        return {HostOutcome::FolderNotNameable,
                std::string(valueName) + " is not valid UTF-8 text"};
    }
    std::optional<std::string> narrow = ExactNarrowFrom(*wide, CP_ACP);
    if (!narrow) {
        return {HostOutcome::FolderNotNameable,
                std::string(valueName) + " " + std::string(utf8) +
                    " holds a character that the viewer's code page (" + std::to_string(GetACP()) +
                    ") lacks, so the viewer could not name it"};
    }
    folder = std::move(*narrow);
    return {};
}

HostResult WriteSettings(const InstallLocations& locations) {
    // Both folders are checked before the key is touched, so a refused one leaves the stored
    // settings as they were.
    if (HostResult checked = CheckFolderText("ProgramDir", locations.ProgramDir); !checked.Ok()) {
        return checked;
    }
    if (HostResult checked = CheckFolderText("DataDir", locations.DataDir); !checked.Ok()) {
        return checked;
    }
    HKEY key = nullptr;
    // Opens the key when it exists and otherwise creates it with any missing levels above it.
    const LONG created = RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath().c_str(), 0, nullptr, 0,
                                         KEY_SET_VALUE, nullptr, &key, nullptr);
    if (created != ERROR_SUCCESS) {
        return {HostOutcome::WriteFailed, "cannot create the registry key " + SettingsPlace() +
                                              ": " + SystemMessage(created)};
    }
    HostResult result;
    for (const auto& [name, value] : {std::pair{"ProgramDir", &locations.ProgramDir},
                                      std::pair{"DataDir", &locations.DataDir}}) {
        // The data are the 8-bit text with its terminating zero, as the viewer reads it back.
        const LONG set =
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                           static_cast<DWORD>(value->size() + 1));
        if (set != ERROR_SUCCESS) {
            result = {HostOutcome::WriteFailed, "cannot set " + std::string(name) + " in " +
                                                    SettingsPlace() + ": " + SystemMessage(set)};
            // Leaves the loop instead of returning, so that the key is still closed below.
            break;
        }
    }
    RegCloseKey(key);
    return result;
}

// An empty answer means no objection, not that a folder is stored: a value that is missing, of
// another type or too long for the buffer gives one too.
std::string StoredFolderNotNameable(std::string_view valueName) {
    const std::string path = KeyPath();
    // Widening char by char is right for ASCII names only.
    const std::wstring widePath(path.begin(), path.end());
    const std::wstring wideName(valueName.begin(), valueName.end());
    wchar_t value[ValueCapacity];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, widePath.c_str(), wideName.c_str(),
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value,
                     &size) != ERROR_SUCCESS) {
        return {};
    }
    // The size is now in bytes and counts the terminating zero: 7 characters give 16 bytes, so 8
    // units, and wcsnlen stops at 7.
    const std::string utf8 = Utf8FromWide({value, wcsnlen(value, size / sizeof(wchar_t))});
    std::string folder;
    const HostResult named = FolderForViewer(valueName, utf8, folder);
    return named.Outcome == HostOutcome::FolderNotNameable
               ? named.Message + " (in " + SettingsPlace() + ")"
               : std::string();
}

} // namespace sorvhelp::host
