#include "channel/presence_marker.h"

#include "common/file_names.h"

#include <cstdio>

void CreatePresenceMarker(std::string_view dataDir) {
    if (std::FILE* marker = std::fopen(JoinPath(dataDir, PresenceMarkerName).c_str(), "wb")) {
        std::fclose(marker);
    }
}

void RemovePresenceMarker(std::string_view dataDir) {
    std::remove(JoinPath(dataDir, PresenceMarkerName).c_str());
}
