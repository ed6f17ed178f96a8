/*
 * Assembles the context menu as an ordered list from the profile's labels and two facts about the
 * click. The labels are views, so the text behind them must outlive the menu.
 */
#include "reader/reader_menu.h"

std::vector<std::optional<MenuEntry>> ContextMenu(const LanguageProfile& profile, bool onLink,
                                                  bool hasSelection) {
    std::vector<std::optional<MenuEntry>> menu = {
        MenuEntry{MenuCommand::Back, profile.MenuBack},
        MenuEntry{MenuCommand::Next, profile.MenuNext},
        std::nullopt,
    };
    // The two optional items go between the first separator and Select all, so leaving them out
    // never puts two separators side by side.
    if (hasSelection) {
        menu.push_back(MenuEntry{MenuCommand::Copy, profile.MenuCopy});
    }
    if (onLink) {
        menu.push_back(MenuEntry{MenuCommand::CopyLink, profile.MenuCopyLink});
    }
    // Present in every menu; the list ends on an item, not a separator.
    menu.insert(menu.end(), {MenuEntry{MenuCommand::SelectAll, profile.MenuSelectAll}, std::nullopt,
                             MenuEntry{MenuCommand::Find, profile.MenuFind},
                             MenuEntry{MenuCommand::Print, profile.MenuPrint}, std::nullopt,
                             MenuEntry{MenuCommand::ZoomIn, profile.MenuZoomIn},
                             MenuEntry{MenuCommand::ZoomOut, profile.MenuZoomOut},
                             MenuEntry{MenuCommand::ZoomReset, profile.MenuZoomReset}});
    return menu;
}
