#pragma once

#include <string>
#include <string_view>

// A button image for a dark toolbar: the same drawing over a light halo, a copy of each stroked
// shape of the image (an element written on one line, with stroke="..." and stroke-width="...")
// drawn first, unfilled, in white and two units wider, so that the dark outlines stay legible.
// Elements without a stroke, and anything else, are kept as they are.
std::string WithLightHalo(std::string_view svg);
