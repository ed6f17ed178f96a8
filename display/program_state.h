#pragma once

#include <cstdint>

// The language of the last show-page command: 1 is French, every other value English.
extern std::int16_t HelpLanguage;

// The flags of the last show-page command; its bit values 2 and 4 choose the contents page.
extern std::uint16_t ContentsFlags;
