/*
 * Checks the context menu built from a language profile and two facts about the clicked spot:
 * whether it is a link and whether text is selected. The menu comes back as a list of optional
 * entries, an entry without a value being a separator. The first test compares labels for several
 * spots in English; the second takes the fullest menu in French and also compares the action
 * behind each item.
 */
#include "browsing/context_menu.h"

#include "support/printers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// The menu as its labels, "-" for a separator.
std::vector<std::string> Labels(const std::vector<std::optional<MenuEntry>>& menu) {
    std::vector<std::string> labels;
    for (const auto& entry : menu) {
        labels.push_back(entry ? std::string(entry->Label) : "-");
    }
    return labels;
}

TEST(ContextMenu, OffersCopyOverASelectionAndTheLinkAddressOverALink) {
    struct Row {
        const char* Name;
        bool OnLink;
        bool HasSelection;
        std::vector<std::string> Expected;
    };
    // Select All is in the middle group of each row, so the separators around that group do not
    // meet even when Copy and Copy Link Address are absent.
    const Row rows[] = {
        {"plain text",
         false,
         false,
         {"Back", "Next", "-", "Select All", "-", "Find in Page", "Print", "-", "Zoom In",
          "Zoom Out", "Actual Size"}},
        {"selection on a link",
         true,
         true,
         {"Back", "Next", "-", "Copy", "Copy Link Address", "Select All", "-", "Find in Page",
          "Print", "-", "Zoom In", "Zoom Out", "Actual Size"}},
        {"link",
         true,
         false,
         {"Back", "Next", "-", "Copy Link Address", "Select All", "-", "Find in Page", "Print", "-",
          "Zoom In", "Zoom Out", "Actual Size"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Labels(ContextMenu(EnglishProfile, row.OnLink, row.HasSelection)), row.Expected)
            << row.Name;
    }
}

TEST(ContextMenu, SpeaksTheProfilesLanguageWithEachItemsCommand) {
    const auto menu = ContextMenu(FrenchProfile, true, true);
    // The accented letter is the single byte \xE9. Some literals are split after it because a hex
    // escape takes in every hex digit that follows: "\xE9" joined to "cedent" or "duire" would
    // swallow the c or the d. In "s\xE9lectionner" the l ends the escape, so no split is needed.
    EXPECT_EQ(Labels(menu),
              (std::vector<std::string>{"Pr\xE9"
                                        "c\xE9"
                                        "dent",
                                        "Suivant", "-", "Copier", "Copier l'adresse du lien",
                                        "Tout s\xE9lectionner", "-", "Rechercher dans la page",
                                        "Imprimer", "-", "Agrandir",
                                        "R\xE9"
                                        "duire",
                                        "Taille normale"}));
    // Each item carries the reader's key it stands for, or the edit the engine makes itself.
    std::vector<std::pair<ReaderKey, EngineEdit>> actions;
    for (const auto& entry : menu) {
        // Separators carry no action and are skipped, so the 13 entries of the menu give 10 pairs.
        if (entry) {
            actions.emplace_back(entry->Key, entry->Edit);
        }
    }
    using enum ReaderKey;
    // Named apart because using enum above makes a bare None mean the reader's key.
    const EngineEdit none = EngineEdit::None;
    // Each pair has one side set: the two copies and Select All name an engine edit and no key,
    // and the other items name a key and no edit.
    EXPECT_EQ(actions, (std::vector<std::pair<ReaderKey, EngineEdit>>{{Back, none},
                                                                      {Forward, none},
                                                                      {None, EngineEdit::Copy},
                                                                      {None, EngineEdit::CopyLink},
                                                                      {None, EngineEdit::SelectAll},
                                                                      {Find, none},
                                                                      {Print, none},
                                                                      {ZoomIn, none},
                                                                      {ZoomOut, none},
                                                                      {ZoomReset, none}}));
}

} // namespace
