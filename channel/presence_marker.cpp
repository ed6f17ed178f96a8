#include "channel/presence_marker.h"

#include "common/file_access.h"
#include "common/file_names.h"

void CreatePresenceMarker(std::string_view dataDir) {
    ReplaceFileText(JoinPath(dataDir, PresenceMarkerName), "");
}

void RemovePresenceMarker(std::string_view dataDir) {
    RemovePath(JoinPath(dataDir, PresenceMarkerName));
}
