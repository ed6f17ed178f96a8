#include "shell/help_window.h"

#include "channel/presence_marker.h"
#include "common/file_names.h"
#include "display/language_profiles.h"
#include "display/program_state.h"
#include "display/show_help_page.h"
#include "display/toolbar_layout.h"
#include "placement/placement.h"
#include "settings/install_locations.h"
#include "shell/art.h"
#include "shell/desktop.h"
#include "view/toolkit_text.h"

#include <wx/app.h>
#include <wx/fontenum.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <thread>
#include <utility>

THelpForm* HelpForm = nullptr;

namespace {

// The outer bounds at 96 dots per inch, until the window's own dpi is known.
const wxPoint DesignPosition(327, 157);
const wxSize DesignSize(558, 440);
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

    StaleCopies.Start(DataDir);
    CreatePresenceMarker(DataDir);
    CommandWatch.Start(*this, JoinPath(DataDir, CommandFileName));
}

THelpForm::~THelpForm() {
    if (HelpForm == this) {
        HelpForm = nullptr;
    }
    // The view, its timer included, ends once the controls it works on are gone.
    DestroyChildren();
    // The window is gone, its marker and placement written, its lock released with the process:
    // whatever the libraries still wait on (an engine that never answers, a dialog), the process
    // ends within CloseLimit.
    std::thread([] {
        std::this_thread::sleep_for(CloseLimit);
        std::_Exit(0);
    }).detach();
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
    auto button = [this](std::string_view caption, wxBitmapBundle image) {
        auto* created = new wxButton(this, wxID_ANY, FromWindows1252(caption));
        created->SetBitmap(image, wxLEFT);
        return created;
    };
    BitBtn1 = button(FrenchProfile.BackCaption, BackImage());
    BitBtn2 = button(FrenchProfile.NextCaption, NextImage());
    BitBtn3 = button(FrenchProfile.ContentsCaption, ContentsImage());
    BitBtn4 = button("Index", IndexImage());
    BitBtn5 = button(FrenchProfile.GlossaryCaption, GlossaryImage());

    auto* windowSizer = new wxBoxSizer(wxVERTICAL);
    ToolbarBand = windowSizer->AddSpacer(0);
    windowSizer->Add(Panel1, 1, wxEXPAND);
    SetSizer(windowSizer);

    const int toolbarRight = LayOutToolbar();
    const Placement first =
        FirstPlacementAt(FromDIP(DesignDpi), toolbarRight, GetSize().x - GetClientSize().x);
    SetSize(first.Left, first.Top, first.Width, first.Height);
}

// The buttons and the band that holds them at the window's dpi, each button as wide as the widest
// of its captions needs; the toolbar's right edge.
int THelpForm::LayOutToolbar() {
    const std::array<std::pair<wxButton*, std::array<std::string_view, 2>>, ToolbarButtonCount>
        buttons = {{
            {BitBtn1, {FrenchProfile.BackCaption, EnglishProfile.BackCaption}},
            {BitBtn2, {FrenchProfile.NextCaption, EnglishProfile.NextCaption}},
            {BitBtn3, {FrenchProfile.ContentsCaption, EnglishProfile.ContentsCaption}},
            {BitBtn4, {"Index", "Index"}},
            {BitBtn5, {FrenchProfile.GlossaryCaption, EnglishProfile.GlossaryCaption}},
        }};
    std::array<int, ToolbarButtonCount> needed{};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        wxButton& shown = *buttons[i].first;
        // Measured as an exact fit, not widened to the system's standard button: what the
        // button needs besides its label's text (its image and margins) is the same for each.
        const long style = shown.GetWindowStyleFlag();
        shown.SetWindowStyleFlag(style | wxBU_EXACTFIT);
        shown.InvalidateBestSize();
        const int besideText = shown.GetBestSize().x - shown.GetTextExtent(shown.GetLabel()).x;
        shown.SetWindowStyleFlag(style);
        shown.InvalidateBestSize();
        for (const std::string_view caption : buttons[i].second) {
            needed[i] =
                std::max(needed[i], besideText + shown.GetTextExtent(FromWindows1252(caption)).x);
        }
    }
    const int dpi = FromDIP(DesignDpi);
    const auto bounds = ToolbarButtonsAt(dpi, needed);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i].first->SetSize(bounds[i].Left, bounds[i].Top, bounds[i].Width, bounds[i].Height);
    }
    ToolbarBand->AssignSpacer(0, ToolbarHeightAt(dpi));
    return bounds.back().Left + bounds.back().Width;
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
    // Moved to a screen of another dpi, the window is resized by the system; the toolbar follows.
    Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
        event.Skip();
        LayOutToolbar();
        Layout();
    });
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
    // Without a stored placement the design bounds stand as they are; only bounds grown for
    // another dpi are brought onto the screen, as a stored one is.
    const Placement first = PlacementOf(*this);
    const Placement placement =
        LoadPlacement(DataDir, first, {screen.x, screen.y})
            .value_or(FromDIP(DesignDpi) == DesignDpi ? first
                                                      : ClampToScreen(first, {screen.x, screen.y}));
    SetSize(placement.Left, placement.Top, placement.Width, placement.Height,
            wxSIZE_ALLOW_MINUS_ONE);
    ShownPlacement = PlacementOf(*this);
    PlacementRestored = true;
}

void THelpForm::WindowMapped(wxShowEvent& event) {
    event.Skip();
    WindowShown = WindowShown || event.IsShown();
}

void THelpForm::FormResize(wxSizeEvent& event) {
    event.Skip();
    if (Closing) {
        return;
    }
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

// Closing ends taking before anything else, then the folder is left as the next viewer may find
// it: the marker removed, the placement written, the lock let go of.
void THelpForm::FormClose(wxCloseEvent& event) {
    event.Skip();
    StopTakingCommands();
    if (IsBeingDeleted() || FolderYielded || Closing) {
        return;
    }
    Closing = true;
    RemovePresenceMarker(DataDir);
    SavePlacement(DataDir, PlacementSettled ? PlacementOf(*this) : ShownPlacement);
    Hold.Release();
    // The window is destroyed at the loop's next idle time, which no tick brings any more.
    wxWakeUpIdle();
}

// Keys reach the window first wherever the focus is, so the reader's keys work over the buttons
// too; every other key goes on to the focused control.
void THelpForm::FormKeyDown(wxKeyEvent& event) {
    if (WebBrowser == nullptr || !WebBrowser->TakeReaderKey(event)) {
        event.Skip();
    }
}

void THelpForm::Timer1Timer(wxTimerEvent&) {
    WebBrowser->WatchEngine();
    KeepDataFolder();
    if (!FolderYielded) {
        TakeCommand();
    }
}

// The data folder may be deleted and made again under the viewer: the lock, the marker and the
// watch then follow the new folder. Once a minute, copies left by a killed process go, a slice
// of the folder a tick.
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
        StaleCopies.Start(DataDir);
    }
    if (StaleCopies.Running()) {
        StaleCopies.Step();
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
    StopTakingCommands();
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
