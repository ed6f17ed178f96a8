#pragma once

#ifdef _WIN32

#include <string>

// An embedded browser control renders in its oldest document mode unless the program is listed
// for a newer one under the current user's FEATURE_BROWSER_EMULATION key, by its file name.
inline constexpr unsigned long LatestDocumentMode = 11001; // the newest mode, whatever the page

// Lists this program, by its own file name, for the newest mode; whether it is listed. Other
// programs' values are left as they are.
bool UseLatestDocumentMode();

// The key's path under HKEY_CURRENT_USER.
inline constexpr const char* BrowserEmulationKey =
    "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

#endif
