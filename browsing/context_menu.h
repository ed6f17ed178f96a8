#pragma once

#include "browsing/reader_key.h"
#include "display/language_profiles.h"

#include <optional>
#include <string_view>
#include <vector>

// What the engine carries out itself of the context menu's items; the others carry the reader's
// key, which the view carries out as it does the key.
enum class EngineEdit { None, Copy, CopyLink, SelectAll };

struct MenuEntry {
    ReaderKey Key = ReaderKey::None;
    EngineEdit Edit = EngineEdit::None;
    // Windows-1252 bytes.
    std::string_view Label;
    bool operator==(const MenuEntry&) const = default;
};

// The view's context menu in the profile's language, an empty entry standing for a separator:
// Back and Next, Copy over a selection, Copy link address over a link, Select all, Find, Print,
// and the zoom. Nothing that saves, opens a window or inspects the page.
std::vector<std::optional<MenuEntry>> ContextMenu(const LanguageProfile& profile, bool onLink,
                                                  bool hasSelection);
