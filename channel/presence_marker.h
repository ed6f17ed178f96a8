#pragma once

#include <string_view>

inline constexpr std::string_view PresenceMarkerName = "HelpRunning.dat";

// Puts an empty marker in the data folder in place of whatever was left there (a link is replaced,
// never followed). Failures are ignored: the viewer then runs without a marker.
void CreatePresenceMarker(std::string_view dataDir);

// Deletes the marker; a marker that is already gone or cannot be deleted is ignored.
void RemovePresenceMarker(std::string_view dataDir);
