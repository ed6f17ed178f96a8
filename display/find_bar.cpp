#include "display/find_bar.h"

#include "display/browser_view.h"

#include "display/toolkit_text.h"
#include "search/search_texts.h"

#include <wx/sizer.h>
#include <wx/utils.h>

namespace {

constexpr int SearchFlags = wxWEBVIEW_FIND_WRAP | wxWEBVIEW_FIND_HIGHLIGHT_RESULT;

} // namespace

TFindBar::TFindBar(wxWindow* parent, const TWebBrowser& browser)
    : wxPanel(parent), Browser(browser), Caption(new wxStaticText(this, wxID_ANY, wxString())),
      Field(new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, FromDIP(wxSize(160, -1)),
                           wxTE_PROCESS_ENTER)),
      PreviousButton(new wxButton(this, wxID_ANY)), NextButton(new wxButton(this, wxID_ANY)),
      Count(new wxStaticText(this, wxID_ANY, wxString())),
      AllPagesButton(new wxButton(this, wxID_ANY)) {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    const int gap = FromDIP(4);
    sizer->Add(Caption, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, gap);
    sizer->Add(Field, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, FromDIP(2));
    sizer->Add(PreviousButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, gap);
    sizer->Add(NextButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, gap);
    sizer->Add(Count, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, gap);
    sizer->Add(AllPagesButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    SetSizer(sizer);
    ShowLanguage(*Profile);
    Hide();

    Field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Search(); });
    Field->Bind(wxEVT_TEXT_ENTER, &TFindBar::FieldEnter, this);
    PreviousButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FindPrevious(); });
    NextButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FindNext(); });
    AllPagesButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SearchAllPages(); });
}

void TFindBar::SearchAllPages() {
    if (SearchAll && !Field->GetValue().empty()) {
        SearchAll(Field->GetValue());
    }
}

void TFindBar::OpenOn(const wxString& text) {
    Open();
    Field->ChangeValue(text);
    Field->SelectAll();
    Search();
}

void TFindBar::Open() {
    Show();
    GetParent()->Layout();
    Field->SetFocus();
    Field->SelectAll();
}

void TFindBar::Close() {
    FindInView(wxString());
    Field->ChangeValue(wxString());
    ShowProgress({});
    Hide();
    GetParent()->Layout();
    if (wxWebView* view = Browser.View()) {
        view->SetFocus();
    }
}

void TFindBar::FindNext() {
    Step(+1);
}

void TFindBar::FindPrevious() {
    Step(-1);
}

void TFindBar::Step(int direction) {
    if (Searching) {
        PendingSteps += direction;
        return;
    }
    if (Progress.Count > 0) {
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
    AllPagesButton->SetLabel(FromWindows1252(SearchTextsFor(profile).ButtonCaption));
    ShowProgress(Progress);
    Layout();
}

void TFindBar::PageLoaded() {
    if (IsOpen()) {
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
        SearchPending = false;
        const long found = FindInView(Field->GetValue(), SearchFlags);
        ShowProgress(FirstMatchOf(found == wxNOT_FOUND ? 0 : static_cast<int>(found)));
    } while (SearchPending);
    Searching = false;
    for (; PendingSteps > 0; --PendingSteps) {
        Step(+1);
    }
    for (; PendingSteps < 0; ++PendingSteps) {
        Step(-1);
    }
}

long TFindBar::FindInView(const wxString& text, int flags) {
    wxWebView* view = Browser.View();
    return view != nullptr ? view->Find(text, flags) : wxNOT_FOUND;
}

void TFindBar::FieldEnter(wxCommandEvent&) {
    if (wxGetKeyState(WXK_SHIFT)) {
        FindPrevious();
    } else if (!Searching && Progress.Count == 0) {
        SearchAllPages();
    } else {
        FindNext();
    }
}

void TFindBar::ShowProgress(FindProgress progress) {
    Progress = progress;
    Count->SetLabel(Field->GetValue().empty() ? wxString()
                                              : FromWindows1252(FindCountText(*Profile, Progress)));
}
