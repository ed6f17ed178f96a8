#pragma once

#include "display/language_profiles.h"

#include <cstdint>
#include <string>
#include <string_view>

// printf's "%03d": at least three characters, zero-filled, the sign counted in the width.
std::string ZeroPadded3(int value);

// The address of a page code with its anchor suffix, as one 8-bit string: a local path under the
// installed manual when it is installed, else an address on the web site.
std::string PageAddress(const LanguageProfile& profile, std::string_view programDir,
                        bool manualInstalled, std::int16_t page, std::int16_t anchor);

// Whether the profile's probe page under the program folder is a regular file (through links) that
// can be opened; asked anew every time, and never blocks.
bool ManualInstalled(const LanguageProfile& profile, std::string_view programDir);

struct PageDisplay {
    const LanguageProfile* Profile;
    std::string Address;
};

// What one page display shows: the profile whose captions the window takes, and the address.
PageDisplay ResolvePageDisplay(std::int16_t language, std::string_view programDir,
                               std::int16_t page, std::int16_t anchor);

// The contents page chosen by the host's flags: bit value 2 wins over 4, and neither gives 3.
std::int16_t ContentsPageFor(std::uint16_t contentsFlags);
