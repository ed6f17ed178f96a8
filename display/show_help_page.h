#pragma once

#include <cstdint>

// Shows a page code of the manual or of the web site in the language of HelpLanguage, and sets
// the window's and the toolbar's captions to that language.
void ShowHelpPage(std::int16_t page, std::int16_t anchor);
