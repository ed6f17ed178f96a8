/*
 * Starts the program in French, with contents page 3 selected.
 */
#include "display/program_state.h"

std::int16_t HelpLanguage = 1;
std::uint16_t ContentsFlags = 0;
