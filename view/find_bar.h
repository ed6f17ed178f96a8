#pragma once

#include "browsing/find_count.h"
#include "display/language_profiles.h"
#include "engine/browser_engine.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/webview.h>

#include <functional>
#include <optional>

// What the bar needs of the view it finds in; the view implements it.
class TFindTarget {
  public:
    // The engine; null until the view has created it.
    virtual wxWebView* View() const = 0;
    // Finds in the page without waiting; a new text's count comes back to TFindBar::Counted.
    virtual void Find(const wxString& text, FindStep step) = 0;
    // Draws the current match apart from the other matches, or as the page would.
    virtual void StandOutCurrentMatch(bool standOut) = 0;
    virtual void FocusPage() = 0;

  protected:
    ~TFindTarget() = default;
};

// A slim bar along the bottom of the view to find text in the page shown: a field, previous
// and next match, the count, a search of every page and a close button. Hidden at rest; while it is
// hidden, the page carries no highlight. Before the browser's view exists there is no page, and
// nothing to find.
class TFindBar : public wxPanel {
  public:
    TFindBar(wxWindow* parent, TFindTarget& browser);

    bool IsOpen() const { return IsShown(); }
    // Shows the bar with the focus in its field, the field's text selected.
    void Open();
    // Hides the bar, clears the highlight and gives the focus back to the view.
    void Close();
    void FindNext();
    void FindPrevious();
    // Takes the texts of the profile, the language of the last page display.
    void ShowLanguage(const LanguageProfile& profile);
    // A new page counts anew while the bar is open.
    void PageLoaded();
    // The engine counted the matches of text; a count of a text no longer asked is passed over.
    void Counted(const wxString& text, int count);

    // The bar's height follows the rows its controls take at the width it is given.
    bool InformFirstDirection(int direction, int size, int availableOtherDir) override;

    // Searching every page: the bar's button, Ctrl+Shift+F, and Enter once the count says the
    // page has no match hand the field's text, when there is some, to SearchAll.
    void SearchAllPages();
    std::function<void(const wxString& typed)> SearchAll;
    // Opens the bar on text and finds it in the page: its count shown, the first match
    // highlighted.
    void OpenOn(const wxString& text);

  private:
    void Search();
    // The viewer's results page holds the words typed in its heading and marks them in its
    // excerpts: the bar neither finds nor counts there, and Enter searches every page anew.
    bool OnResultsPage() const;
    void Step(int direction);
    void FieldEnter(wxCommandEvent& event);
    void ShowProgress(FindProgress progress);

    TFindTarget& Browser;
    const LanguageProfile* Profile = &FrenchProfile;
    FindProgress Progress;
    // The text whose matches the engine is counting: steps asked meanwhile wait for the count.
    std::optional<wxString> Counting;
    int PendingSteps = 0;
    wxStaticText* Caption;
    wxTextCtrl* Field;
    wxButton* PreviousButton;
    wxButton* NextButton;
    wxStaticText* Count;
    wxButton* AllPagesButton;
    wxButton* CloseButton;
};
