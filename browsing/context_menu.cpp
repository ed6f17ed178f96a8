/*
 * Builds the context menu as a flat list in display order, with labels from the given profile.
 * Each entry carries either a reader's key or an engine edit and leaves the other at None, which
 * tells its user who carries it out.
 */
#include "browsing/context_menu.h"

std::vector<std::optional<MenuEntry>> ContextMenu(const LanguageProfile& profile, bool onLink,
                                                  bool hasSelection) {
    std::vector<std::optional<MenuEntry>> menu = {
        MenuEntry{ReaderKey::Back, EngineEdit::None, profile.MenuBack},
        MenuEntry{ReaderKey::Forward, EngineEdit::None, profile.MenuNext},
        std::nullopt,
    };
    if (hasSelection) {
        menu.push_back(MenuEntry{ReaderKey::None, EngineEdit::Copy, profile.MenuCopy});
    }
    if (onLink) {
        menu.push_back(MenuEntry{ReaderKey::None, EngineEdit::CopyLink, profile.MenuCopyLink});
    }
    // Select all follows the optional entries in every case, so no two separators meet. The menu
    // has 11 places without them and 13 with both.
    menu.insert(menu.end(),
                {MenuEntry{ReaderKey::None, EngineEdit::SelectAll, profile.MenuSelectAll},
                 std::nullopt, MenuEntry{ReaderKey::Find, EngineEdit::None, profile.MenuFind},
                 MenuEntry{ReaderKey::Print, EngineEdit::None, profile.MenuPrint}, std::nullopt,
                 MenuEntry{ReaderKey::ZoomIn, EngineEdit::None, profile.MenuZoomIn},
                 MenuEntry{ReaderKey::ZoomOut, EngineEdit::None, profile.MenuZoomOut},
                 MenuEntry{ReaderKey::ZoomReset, EngineEdit::None, profile.MenuZoomReset}});
    return menu;
}
