// Each number read lies within its bounds, and once a read gives nothing every later one does.
#include "channel/number_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    NumberReader reader(text);
    bool stopped = false;
    for (int field = 0; field < 8; ++field) {
        const std::int64_t minimum = field % 2 ? -32768 : INT32_MIN;
        const std::int64_t maximum = field % 2 ? 65535 : INT32_MAX;
        const std::optional<std::int64_t> value = reader.Next(minimum, maximum);
        if (stopped && value) {
            std::abort();
        }
        if (value && (*value < minimum || *value > maximum)) {
            std::abort();
        }
        stopped = !value;
    }
    return 0;
}
