/*
 * Reads integers from a text by moving a position forward, with a stop flag that the first bad
 * field sets for good. NextShort is Next with 16-bit bounds.
 */
#include "channel/number_reader.h"

#include <algorithm>
#include <limits>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<std::int64_t> NumberReader::Next(std::int64_t minimum, std::int64_t maximum) {
    if (Stopped) {
        return std::nullopt;
    }
    while (Position < Text.size() && IsSpace(Text[Position])) {
        ++Position;
    }
    std::size_t at = Position;
    const bool negative = at < Text.size() && Text[at] == '-';
    if (at < Text.size() && (Text[at] == '-' || Text[at] == '+')) {
        ++at;
    }
    // A sign needs a digit right after it: "- 5" stops the reader.
    if (at >= Text.size() || !IsDigit(Text[at])) {
        Stopped = true;
        return std::nullopt;
    }
    // Accumulating the magnitude past the widest bound only ever saturates, so it cannot overflow.
    constexpr std::int64_t Ceiling = std::numeric_limits<std::int32_t>::max() * 4LL;
    std::int64_t magnitude = 0;
    for (; at < Text.size() && IsDigit(Text[at]); ++at) {
        // Ceiling is 8,589,934,588; ten times that plus 9 fits easily in 64 bits. Further digits
        // are still consumed, so the next read starts after the whole number.
        magnitude = std::min(Ceiling, magnitude * 10 + (Text[at] - '0'));
    }
    Position = at;
    // For NextShort, "40000" gives 32767 and "-40000" gives -32768.
    return std::clamp(negative ? -magnitude : magnitude, minimum, maximum);
}

std::optional<std::int16_t> NumberReader::NextShort() {
    auto value =
        Next(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(*value);
}
