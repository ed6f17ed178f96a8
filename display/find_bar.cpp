/*
 * Searches the current page from a small bar and shows which match is current out of how many. A
 * change of the text goes through Search, which has the engine count the matches; the buttons and
 * Enter go through Step, which moves the engine on and works out the new position itself. Both
 * report through ShowProgress, which sets Progress and the count label together. Searching marks a
 * count under way, during which new requests are only noted in SearchPending and PendingSteps.
 */
#include "display/find_bar.h"

#include "display/browser_view.h"

#include "display/toolkit_text.h"

#include <wx/settings.h>
#include <wx/utils.h>
#include <wx/wrapsizer.h>

namespace {

constexpr int SearchFlags = wxWEBVIEW_FIND_WRAP | wxWEBVIEW_FIND_HIGHLIGHT_RESULT;

} // namespace

TFindBar::TFindBar(wxWindow* parent, TWebBrowser& browser)
    : wxPanel(parent), Browser(browser), Caption(new wxStaticText(this, wxID_ANY, wxString())),
      Field(new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, FromDIP(wxSize(120, -1)),
                           wxTE_PROCESS_ENTER)),
      PreviousButton(new wxButton(this, wxID_ANY)), NextButton(new wxButton(this, wxID_ANY)),
      Count(new wxStaticText(this, wxID_ANY, wxString())),
      CloseButton(new wxButton(this, wxID_ANY)) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    // At the window's narrow widths the controls go on to a second row rather than being cut.
    auto* sizer = new wxWrapSizer(wxHORIZONTAL, 0);
    const int gap = FromDIP(4);
    const int flags = wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM;
    sizer->Add(Caption, 0, flags, gap);
    sizer->Add(Field, 0, flags, gap);
    sizer->Add(PreviousButton, 0, flags, gap);
    sizer->Add(NextButton, 0, flags, gap);
    sizer->Add(Count, 0, flags | wxRIGHT, gap);
    sizer->Add(CloseButton, 0, flags | wxRIGHT, gap);
    SetSizer(sizer);
    ShowLanguage(*Profile);
    Hide();

    Field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Search(); });
    Field->Bind(wxEVT_TEXT_ENTER, &TFindBar::FieldEnter, this);
    PreviousButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FindPrevious(); });
    NextButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FindNext(); });
    CloseButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
}

void TFindBar::Open() {
    Browser.StandOutCurrentMatch(true);
    Show();
    GetParent()->Layout();
    Field->SetFocus();
    Field->SelectAll();
}

// The search for an empty text takes the highlights off the page. ChangeValue, unlike SetValue,
// sends no text event, so no new search starts, and it comes before ShowProgress so that the count
// goes blank.
void TFindBar::Close() {
    FindInView(wxString());
    Field->ChangeValue(wxString());
    ShowProgress({});
    Hide();
    GetParent()->Layout();
    Browser.StandOutCurrentMatch(false);
    Browser.FocusPage();
}

void TFindBar::FindNext() {
    Step(+1);
}

void TFindBar::FindPrevious() {
    Step(-1);
}

// Steps asked for during a count add up: two forward and one back leave +1 to carry out
// afterwards. With no match there is nothing to step to.
void TFindBar::Step(int direction) {
    if (Searching) {
        PendingSteps += direction;
        return;
    }
    if (Progress.Count > 0) {
        // Asking for the same text again moves on from the current match.
        FindInView(Field->GetValue(),
                   direction > 0 ? SearchFlags : SearchFlags | wxWEBVIEW_FIND_BACKWARDS);
        ShowProgress(direction > 0 ? NextMatch(Progress) : PreviousMatch(Progress));
    }
}

void TFindBar::ShowLanguage(const LanguageProfile& profile) {
    Profile = &profile;
    Caption->SetLabel(FromWindows1252(profile.FindCaption));
    PreviousButton->SetLabel(FromWindows1252(profile.FindPreviousCaption));
    NextButton->SetLabel(FromWindows1252(profile.FindNextCaption));
    CloseButton->SetLabel(FromWindows1252(profile.FindCloseCaption));
    ShowProgress(Progress);
    GetParent()->Layout();
}

void TFindBar::PageLoaded() {
    if (IsOpen()) {
        // Clearing first makes the engine forget the text, so that Search gets a count for the new
        // page and not a step to the next match.
        FindInView(wxString());
        Search();
    }
}

// The engine counts the matches while the toolkit's events go on, so keys typed meanwhile arrive
// inside the count: a change of the text then searches again once it ends, and steps wait for it.
void TFindBar::Search() {
    if (Searching) {
        SearchPending = true;
        return;
    }
    Searching = true;
    do {
        // Cleared before the find, so that a change typed during it still makes the loop run
        // again.
        SearchPending = false;
        const long found = FindInView(Field->GetValue(), SearchFlags);
        ShowProgress(FirstMatchOf(found == wxNOT_FOUND ? 0 : static_cast<int>(found)));
    } while (SearchPending);
    // Reset before the replay: otherwise Step would put each step back into PendingSteps and the
    // loops would not end.
    Searching = false;
    for (; PendingSteps > 0; --PendingSteps) {
        Step(+1);
    }
    for (; PendingSteps < 0; ++PendingSteps) {
        Step(-1);
    }
}

// Before the engine exists the answer is wxNOT_FOUND, which Search turns into a count of 0.
long TFindBar::FindInView(const wxString& text, int flags) {
    wxWebView* view = Browser.View();
    return view != nullptr ? view->Find(text, flags) : wxNOT_FOUND;
}

void TFindBar::FieldEnter(wxCommandEvent&) {
    // The event for Enter does not carry the modifier keys, so the keyboard itself is asked.
    if (wxGetKeyState(WXK_SHIFT)) {
        FindPrevious();
    } else {
        FindNext();
    }
}

void TFindBar::ShowProgress(FindProgress progress) {
    Progress = progress;
    const wxString count =
        Field->GetValue().empty() ? wxString() : FromWindows1252(FindCountText(*Profile, Progress));
    // A new label can change the width the bar needs, so the parent is laid out again, but only
    // after a real change in a visible bar.
    if (count != Count->GetLabel()) {
        Count->SetLabel(count);
        if (IsShown()) {
            GetParent()->Layout();
        }
    }
}
