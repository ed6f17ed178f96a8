#pragma once

#include "display/page_address.h"

#include <optional>
#include <string_view>
#include <vector>

// What an item of the view's context menu does.
enum class MenuCommand {
    Back,
    Next,
    Copy,
    CopyLink,
    SelectAll,
    Find,
    Print,
    ZoomIn,
    ZoomOut,
    ZoomReset,
};

struct MenuEntry {
    MenuCommand Command;
    // Windows-1252 bytes.
    std::string_view Label;
    bool operator==(const MenuEntry&) const = default;
};

// The view's context menu in the profile's language, an empty entry standing for a separator:
// Back and Next, Copy over a selection, Copy link address over a link, Select all, Find, Print,
// and the zoom. Nothing that saves, opens a window or inspects the page.
std::vector<std::optional<MenuEntry>> ContextMenu(const LanguageProfile& profile, bool onLink,
                                                  bool hasSelection);
