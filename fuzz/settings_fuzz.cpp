// Whatever a settings file held, the host's merge makes the viewer read back exactly the two
// folders that were set, and every other value the viewer found before is still found.
#include "host/host_channel.h"
#include "settings/settings_store.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace sorvhelp::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The input is "program|data|settings text"; the folders are what setup accepts.
    const std::size_t first = input.find('|');
    const std::size_t second = first == std::string_view::npos ? first : input.find('|', first + 1);
    if (second == std::string_view::npos) {
        return 0;
    }
    const std::string_view program = input.substr(0, first);
    const std::string_view dataDir = input.substr(first + 1, second - first - 1);
    const std::string_view text = input.substr(second + 1);
    if (!CheckFolderText("ProgramDir", program).Ok() || !CheckFolderText("DataDir", dataDir).Ok()) {
        return 0;
    }
    std::vector<SettingsValue> values = {{"ProgramDir", program}, {"DataDir", dataDir}};
    const std::string merged = MergeSettings(text, values);
    if (FindSettingsValue(merged, "ProgramDir") != program ||
        FindSettingsValue(merged, "DataDir") != dataDir) {
        std::abort();
    }
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const std::optional<SettingsLine> entry = ParseSettingsLine(line);
        if (!entry || SameSettingsName(entry->Name, "ProgramDir") ||
            SameSettingsName(entry->Name, "DataDir")) {
            continue;
        }
        if (FindSettingsValue(merged, entry->Name) != FindSettingsValue(text, entry->Name)) {
            std::abort();
        }
    }
    return 0;
}
