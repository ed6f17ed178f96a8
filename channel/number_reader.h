#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Reads decimal integers one after another the way scanf's "%d" does: white space first, then an
// optional sign, then at least one digit; the number ends at the first non-digit, which stays for
// the next read. A number beyond [minimum, maximum] saturates at the nearer bound. Once a field
// is missing or is not a number, this and every later read gives nothing.
class NumberReader {
  public:
    explicit NumberReader(std::string_view text) : Text(text) {}

    std::optional<std::int64_t> Next(std::int64_t minimum, std::int64_t maximum);
    std::optional<std::int16_t> NextShort();

  private:
    std::string_view Text;
    std::size_t Position = 0;
    bool Stopped = false;
};
