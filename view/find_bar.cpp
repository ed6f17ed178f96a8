/*
 * Turns what is typed and clicked in the bar into finds on the page, and the engine's answers into
 * the count shown. Search hands the field's text to the target and keeps it in Counting; the
 * answer arrives later through Counted, which fills Progress and runs the steps held in
 * PendingSteps. Step is the one way from match to match, and it waits while Counting is set.
 * ShowProgress alone writes the count's label, so a change of text, language or page passes
 * through it.
 */
#include "view/find_bar.h"

#include "search/results_page.h"
#include "view/toolkit_text.h"

#include <wx/settings.h>
#include <wx/utils.h>
#include <wx/wrapsizer.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

// The bar's buttons show a sign, so that the bar fits the narrowest window in two rows; their
// name, which a screen reader reads and a tooltip shows, is the profile's text.
wxButton* SignButton(wxWindow* parent, const wchar_t* sign) {
    return new wxButton(parent, wxID_ANY, sign, wxDefaultPosition, parent->FromDIP(wxSize(26, 26)),
                        wxBU_EXACTFIT);
}

void Name(wxButton& button, const wxString& name) {
    button.SetToolTip(name);
#ifdef __WXGTK__
    // ATK takes UTF-8; the temporary buffer lives until the call returns.
    atk_object_set_name(gtk_widget_get_accessible(button.GetHandle()), name.utf8_str());
#else
    button.SetName(name);
#endif
}

} // namespace

// The controls are made in the order the class declares them, which is also the order Tab visits
// them.
TFindBar::TFindBar(wxWindow* parent, TFindTarget& browser)
    : wxPanel(parent), Browser(browser), Caption(new wxStaticText(this, wxID_ANY, wxString())),
      Field(new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, FromDIP(wxSize(110, -1)),
                           wxTE_PROCESS_ENTER)),
      PreviousButton(SignButton(this, L"\u25B2")), NextButton(SignButton(this, L"\u25BC")),
      Count(new wxStaticText(this, wxID_ANY, wxString())),
      AllPagesButton(new wxButton(this, wxID_ANY)), CloseButton(SignButton(this, L"\u00D7")) {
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
    sizer->Add(AllPagesButton, 0, flags, gap);
    sizer->Add(CloseButton, 0, flags | wxRIGHT, gap);
    SetSizer(sizer);
    // The field is still empty here, so ShowProgress blanks the count without asking Browser for
    // its view.
    ShowLanguage(*Profile);
    Hide();

    Field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Search(); });
    Field->Bind(wxEVT_TEXT_ENTER, &TFindBar::FieldEnter, this);
    PreviousButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FindPrevious(); });
    NextButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FindNext(); });
    AllPagesButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SearchAllPages(); });
    CloseButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
}

bool TFindBar::InformFirstDirection(int direction, int size, int availableOtherDir) {
    // Drops the cached best size, so that the height is worked out again for the new width.
    InvalidateBestSize();
    return wxPanel::InformFirstDirection(direction, size, availableOtherDir);
}

void TFindBar::SearchAllPages() {
    // An unset SearchAll would throw when called.
    if (SearchAll && !Field->GetValue().empty()) {
        SearchAll(Field->GetValue());
    }
}

void TFindBar::OpenOn(const wxString& text) {
    Open();
    // ChangeValue sends no text event, so the search below is the only one; SetValue would start
    // another through the field's handler.
    Field->ChangeValue(text);
    Field->SelectAll();
    // Every new search counts anew, the same text on a new page included.
    Search();
}

void TFindBar::Open() {
    Browser.StandOutCurrentMatch(true);
    Show();
    // A hidden bar takes no room in its parent's sizer, so the parent is laid out again each time
    // the bar is shown or hidden.
    GetParent()->Layout();
    Field->SetFocus();
    Field->SelectAll();
}

void TFindBar::Close() {
    Browser.Find(wxString(), FindStep::Clear);
    Counting.reset();
    PendingSteps = 0;
    // Emptied without a text event, and before ShowProgress, which leaves the count blank for an
    // empty field.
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

void TFindBar::Step(int direction) {
    // Opposite steps cancel out: Next three times and Previous once leave 2.
    if (Counting) {
        PendingSteps += direction;
        return;
    }
    if (Progress.Count > 0) {
        Browser.Find(Field->GetValue(), direction > 0 ? FindStep::Next : FindStep::Previous);
        ShowProgress(direction > 0 ? NextMatch(Progress) : PreviousMatch(Progress));
    }
}

void TFindBar::ShowLanguage(const LanguageProfile& profile) {
    // Only the address is kept, so the profile must outlive its use by the bar.
    Profile = &profile;
    Caption->SetLabel(FromWindows1252(profile.FindCaption));
    Name(*PreviousButton, FromWindows1252(profile.FindPreviousCaption));
    Name(*NextButton, FromWindows1252(profile.FindNextCaption));
    AllPagesButton->SetLabel(FromWindows1252(profile.SearchButtonCaption));
    Name(*CloseButton, FromWindows1252(profile.FindCloseCaption));
    ShowProgress(Progress);
    GetParent()->Layout();
}

void TFindBar::PageLoaded() {
    if (IsOpen()) {
        Search();
    }
}

// The engine counts in its own process and reports back: keys typed meanwhile search again at
// once (the count of an older text is passed over), and steps wait for the count.
void TFindBar::Search() {
    const wxString text = Field->GetValue();
    if (text.empty() || Browser.View() == nullptr || OnResultsPage()) {
        Browser.Find(wxString(), FindStep::Clear);
        Counting.reset();
        PendingSteps = 0;
        ShowProgress({});
        return;
    }
    // Set before the request, so that the answer finds it whenever it comes. Steps already pending
    // stay and run on this text's count.
    Counting = text;
    Browser.Find(text, FindStep::New);
}

void TFindBar::Counted(const wxString& text, int count) {
    // Typing "ab", "abc", then "ab" again can bring two counts for "ab": the first is taken, and
    // the second finds Counting empty.
    if (!Counting || *Counting != text) {
        return;
    }
    // Must come before the loops: with Counting still set, Step would put each step back into
    // PendingSteps and the loop would never end. When the count is 0, Step does nothing and the
    // loops just run down to zero.
    Counting.reset();
    ShowProgress(FirstMatchOf(count));
    for (; PendingSteps > 0; --PendingSteps) {
        Step(+1);
    }
    for (; PendingSteps < 0; ++PendingSteps) {
        Step(-1);
    }
}

bool TFindBar::OnResultsPage() const {
    wxWebView* view = Browser.View();
    return view != nullptr && ParseSearchAddress(view->GetCurrentURL().utf8_string()).has_value();
}

void TFindBar::FieldEnter(wxCommandEvent&) {
    // The Enter event carries no modifiers, so Shift is read from the keyboard.
    if (wxGetKeyState(WXK_SHIFT)) {
        FindPrevious();
    } else if (!Counting && Progress.Count == 0) {
        SearchAllPages();
    } else {
        FindNext();
    }
}

void TFindBar::ShowProgress(FindProgress progress) {
    Progress = progress;
    const wxString count = Field->GetValue().empty() || OnResultsPage()
                               ? wxString()
                               : FromWindows1252(FindCountText(*Profile, Progress));
    // An unchanged text is left alone, which spares a layout at each count. A hidden bar needs
    // none, since Open lays the parent out.
    if (count != Count->GetLabel()) {
        Count->SetLabel(count);
        if (IsShown()) {
            GetParent()->Layout();
        }
    }
}
