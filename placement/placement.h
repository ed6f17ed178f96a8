#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view PlacementFileName = "HelpPrefs.dat";

// The window's outer bounds, frame included, in screen pixels.
struct Placement {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const Placement&) const = default;
};

struct ScreenSize {
    int Width = 0;
    int Height = 0;
};

inline constexpr int MinimumWidth = 200;
inline constexpr int MinimumHeight = 150;

// Brings a stored placement onto the screen: the size first (minimum, then the screen), then the
// position with the settled size. Comparisons are strict, so an edge on the screen's edge stays.
Placement ClampToScreen(Placement placement, ScreenSize screen);

// "left top width height": decimal, single blanks, no line end.
std::string FormatPlacement(const Placement& placement);

// Reads four integers in any white-space layout; whatever follows them is ignored. Values the
// text does not supply are taken from fallback, and values beyond 32 bits saturate.
Placement ParsePlacement(std::string_view text, const Placement& fallback);

// Whether the window's bounds are ones the user sees: at least the minimum size, or the whole
// screen on a screen smaller than that.
bool PlacementHasSettled(const Placement& bounds, ScreenSize screen);

// Replaces the placement file in the data folder as a whole; when that fails, the file stays as it
// was.
void SavePlacement(std::string_view dataDir, const Placement& placement);

// The placement file is read up to this many bytes; it holds four numbers.
inline constexpr std::size_t PlacementTextLimit = 4096;

// The stored placement brought onto the screen, with current standing in for missing values;
// nothing when there is no readable regular file.
std::optional<Placement> LoadPlacement(std::string_view dataDir, const Placement& current,
                                       ScreenSize screen);
