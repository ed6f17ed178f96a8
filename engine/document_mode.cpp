/*
 * Writes one registry value, named after the running program's file, under the current user's
 * browser emulation key, creating the key when it is absent.
 */
#include "engine/document_mode.h"

#ifdef _WIN32

#include <windows.h>

bool UseLatestDocumentMode() {
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A length equal to the buffer's size means the path was cut short, so no name is taken from
    // it.
    if (length == 0 || length >= sizeof path) {
        return false;
    }
    const std::string file(path, length);
    const std::string name = file.substr(file.find_last_of("\\/") + 1);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, BrowserEmulationKey, 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD mode = LatestDocumentMode;
    const bool set =
        RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode),
                       sizeof mode) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

#endif
