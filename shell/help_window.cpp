#include "shell/help_window.h"

#include "channel/presence_marker.h"
#include "common/file_names.h"
#include "display/page_address.h"
#include "display/program_state.h"
#include "display/show_help_page.h"
#include "placement/placement.h"
#include "settings/install_locations.h"
#include "shell/art.h"
#include "shell/desktop.h"
#include "view/toolkit_text.h"

#include <wx/fontenum.h>
#include <wx/settings.h>
#include <wx/sizer.h>

THelpForm* HelpForm = nullptr;

namespace {

// Outer bounds and control geometry in pixels at 96 dots per inch.
const wxPoint DesignPosition(327, 157);
const wxSize DesignSize(558, 440);
constexpr int ToolbarHeight = 32;
constexpr long WindowStyle = wxDEFAULT_FRAME_STYLE | wxSTAY_ON_TOP;

wxFont DesignFont() {
    wxFontInfo font(8);
    if (wxFontEnumerator::IsValidFacename("MS Sans Serif")) {
        font.FaceName("MS Sans Serif");
    } else {
        font.Family(wxFONTFAMILY_SWISS);
    }
    return wxFont(font);
}

Placement PlacementOf(const wxTopLevelWindow& window) {
    const wxRect bounds = window.GetRect();
    return {bounds.x, bounds.y, bounds.width, bounds.height};
}

} // namespace

THelpForm::THelpForm(const InstallLocations& locations, DataFolderHold hold)
    : wxFrame(nullptr, wxID_ANY, "Titre", DesignPosition, DesignSize, WindowStyle),
      ProgramDir(locations.ProgramDir), DataDir(locations.DataDir), Timer1(this),
      Hold(std::move(hold)) {
    BuildControls();
    BindEvents();
    Timer1.Start(250);

    RemoveStalePrivateCopies(DataDir);
    CreatePresenceMarker(DataDir);
    CommandWatch.Start(*this, JoinPath(DataDir, CommandFileName));
}

THelpForm::~THelpForm() {
    if (HelpForm == this) {
        HelpForm = nullptr;
    }
    // The view, its timer included, ends once the controls it works on are gone.
    DestroyChildren();
}

void THelpForm::BuildControls() {
    UseCompactButtons();
    SetIcons(ProgramIcon());
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    SetFont(DesignFont());

    Panel1 = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_RAISED);
    // Until the engine draws its first page, the view's place shows the empty page's white.
    Panel1->SetBackgroundColour(*wxWHITE);
    Panel1->SetSizer(new wxBoxSizer(wxVERTICAL));
    WebBrowser = std::make_unique<TWebBrowser>(Panel1, ProgramDir);
    WebBrowser->CreateViewOnceDrawn();

    // The design captions are the French ones; the buttons keep their places as the window grows.
    auto button = [this](int left, int width, std::string_view caption, wxBitmapBundle image) {
        auto* created = new wxButton(this, wxID_ANY, FromWindows1252(caption),
                                     FromDIP(wxPoint(left, 3)), FromDIP(wxSize(width, 25)));
        created->SetBitmap(image, wxLEFT);
        return created;
    };
    BitBtn1 = button(2, 87, FrenchProfile.BackCaption, BackImage());
    BitBtn2 = button(93, 72, FrenchProfile.NextCaption, NextImage());
    BitBtn3 = button(168, 124, FrenchProfile.ContentsCaption, ContentsImage());
    BitBtn4 = button(295, 66, "Index", IndexImage());
    BitBtn5 = button(364, 81, FrenchProfile.GlossaryCaption, GlossaryImage());

    auto* windowSizer = new wxBoxSizer(wxVERTICAL);
    windowSizer->AddSpacer(FromDIP(ToolbarHeight));
    windowSizer->Add(Panel1, 1, wxEXPAND);
    SetSizer(windowSizer);
}

void THelpForm::BindEvents() {
    Bind(wxEVT_CLOSE_WINDOW, &THelpForm::FormClose, this);
    Bind(wxEVT_TIMER, &THelpForm::Timer1Timer, this, Timer1.GetId());
    BitBtn1->Bind(wxEVT_BUTTON, &THelpForm::BitBtn1Click, this);
    BitBtn2->Bind(wxEVT_BUTTON, &THelpForm::BitBtn2Click, this);
    BitBtn3->Bind(wxEVT_BUTTON, &THelpForm::BitBtn3Click, this);
    BitBtn4->Bind(wxEVT_BUTTON, &THelpForm::BitBtn4Click, this);
    BitBtn5->Bind(wxEVT_BUTTON, &THelpForm::BitBtn5Click, this);
    Bind(wxEVT_SIZE, &THelpForm::FormResize, this);
    Bind(wxEVT_SHOW, &THelpForm::WindowMapped, this);
    Bind(wxEVT_CHAR_HOOK, &THelpForm::FormKeyDown, this);
    Bind(EVT_READER_BACK, &THelpForm::BitBtn1Click, this);
    Bind(EVT_READER_FORWARD, &THelpForm::BitBtn2Click, this);
    Bind(EVT_READER_CONTENTS, &THelpForm::BitBtn3Click, this);
    Bind(CommandFileArrivedEvent, &THelpForm::CommandFileArrived, this);
}

bool THelpForm::Show(bool show) {
    const bool firstShow = show && !PlacementRestored;
    if (firstShow) {
        FormShow();
    }
    const bool changed = wxFrame::Show(show);
    if (firstShow) {
        KeepPositionWhenMapped(*this);
    }
    return changed;
}

void THelpForm::FormShow() {
    const wxSize screen = wxGetDisplaySize();
    if (auto stored = LoadPlacement(DataDir, PlacementOf(*this), {screen.x, screen.y})) {
        SetSize(stored->Left, stored->Top, stored->Width, stored->Height, wxSIZE_ALLOW_MINUS_ONE);
    }
    ShownPlacement = PlacementOf(*this);
    PlacementRestored = true;
}

void THelpForm::WindowMapped(wxShowEvent& event) {
    event.Skip();
    WindowShown = WindowShown || event.IsShown();
}

void THelpForm::FormResize(wxSizeEvent& event) {
    event.Skip();
    const Placement bounds = PlacementOf(*this);
    const wxSize screen = wxGetDisplaySize();
    PlacementSettled =
        PlacementSettled || (WindowShown && PlacementHasSettled(bounds, {screen.x, screen.y}));
    const wxSize size(bounds.Width, bounds.Height);
    if (PlacementSettled && SavedSize != size) {
        SavePlacement(DataDir, bounds);
        SavedSize = size;
    }
}

void THelpForm::FormClose(wxCloseEvent& event) {
    event.Skip();
    if (IsBeingDeleted() || FolderYielded) {
        return;
    }
    RemovePresenceMarker(DataDir);
    SavePlacement(DataDir, PlacementSettled ? PlacementOf(*this) : ShownPlacement);
}

// Keys reach the window first wherever the focus is, so the reader's keys work over the buttons
// too; every other key goes on to the focused control.
void THelpForm::FormKeyDown(wxKeyEvent& event) {
    if (WebBrowser == nullptr || !WebBrowser->TakeReaderKey(event)) {
        event.Skip();
    }
}

void THelpForm::Timer1Timer(wxTimerEvent&) {
    KeepDataFolder();
    if (!FolderYielded) {
        TakeCommand();
    }
}

// The data folder may be deleted and made again under the viewer: the lock, the marker and the
// watch then follow the new folder. Once a minute, copies left by a killed process go.
void THelpForm::KeepDataFolder() {
    switch (Hold.Renew()) {
    case DataFolderHold::Change::Unchanged:
        break;
    case DataFolderHold::Change::Retaken:
        CreatePresenceMarker(DataDir);
        CommandWatch.Start(*this, JoinPath(DataDir, CommandFileName));
        break;
    case DataFolderHold::Change::Lost:
        FolderYielded = true;
        StopTakingCommands();
        Close();
        return;
    }
    if (++TicksSinceCleanup >= 240) {
        TicksSinceCleanup = 0;
        RemoveStalePrivateCopies(DataDir);
    }
}

void THelpForm::CommandFileArrived(wxCommandEvent&) {
    TakeCommand();
}

void THelpForm::TakeCommand() {
    PollCommandFile(JoinPath(DataDir, CommandFileName), HelpLanguage, ContentsFlags, *this);
}

void THelpForm::StopTakingCommands() {
    Timer1.Stop();
    CommandWatch.Stop();
}

void THelpForm::Abandon() {
    StopTakingCommands();
    if (!FolderYielded) {
        RemovePresenceMarker(DataDir);
    }
}

void THelpForm::ShowPage(std::int16_t page, std::int16_t anchor) {
    ShowHelpPage(page, anchor);
}

void THelpForm::CloseViewer() {
    Close();
}

void THelpForm::ShowLanguage(const LanguageProfile& profile) {
    // The captions change only with the language: a button given its label again rebuilds its
    // label and image, which would take a few milliseconds of every page shown.
    if (CaptionsProfile == &profile) {
        return;
    }
    CaptionsProfile = &profile;
    SetTitle(FromWindows1252(profile.WindowCaption));
    BitBtn1->SetLabel(FromWindows1252(profile.BackCaption));
    BitBtn2->SetLabel(FromWindows1252(profile.NextCaption));
    BitBtn3->SetLabel(FromWindows1252(profile.ContentsCaption));
    BitBtn5->SetLabel(FromWindows1252(profile.GlossaryCaption));
    WebBrowser->ShowLanguage(profile);
}

void THelpForm::Navigate(const std::string& address) {
    WebBrowser->Navigate(address);
}
