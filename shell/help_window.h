#pragma once

#include "channel/command_file.h"
#include "channel/presence_marker.h"
#include "placement/placement.h"
#include "settings/install_locations.h"
#include "shell/command_watch.h"
#include "view/browser_view.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

// The one window of the program. Its handlers only wire toolkit events to the core.
class THelpForm : public wxFrame, private CommandActions {
  public:
    // The window serves the data folder that hold holds (or could not lock).
    THelpForm(const InstallLocations& locations, DataFolderHold hold);
    ~THelpForm() override;

    // The first show restores the stored placement before the window is mapped.
    bool Show(bool show = true) override;
    // Neither the timer nor the command watch takes a command after this.
    void StopTakingCommands();
    // For a viewer that can no longer serve (an error box is about to show): it takes no more
    // commands and removes its presence marker, so hosts are told the truth meanwhile.
    void Abandon();

    // What a page display does to the window: the captions in the page's language, and the view
    // sent to its address.
    void ShowLanguage(const LanguageProfile& profile);
    void Navigate(const std::string& address);
    const std::string& ProgramFolder() const { return ProgramDir; }

  private:
    void BuildControls();
    int LayOutToolbar();
    void BindEvents();

    void FormClose(wxCloseEvent& event);
    void Timer1Timer(wxTimerEvent& event);
    void BitBtn1Click(wxCommandEvent& event);
    void BitBtn2Click(wxCommandEvent& event);
    void BitBtn3Click(wxCommandEvent& event);
    void BitBtn4Click(wxCommandEvent& event);
    void BitBtn5Click(wxCommandEvent& event);
    void FormResize(wxSizeEvent& event);
    void FormShow();
    void WindowMapped(wxShowEvent& event);
    void FormKeyDown(wxKeyEvent& event);
    void CommandFileArrived(wxCommandEvent& event);
    void TakeCommand();
    void KeepDataFolder();

    void ShowPage(std::int16_t page, std::int16_t anchor) override;
    void CloseViewer() override;

    // Set before the controls are built: the view reads the program folder.
    std::string ProgramDir;
    std::string DataDir;

    wxPanel* Panel1 = nullptr;
    // The band above Panel1 where the buttons lie.
    wxSizerItem* ToolbarBand = nullptr;
    // Destroyed after the window's children, which it works on until they are.
    std::unique_ptr<TWebBrowser> WebBrowser;
    wxTimer Timer1;
    wxButton* BitBtn1 = nullptr;
    wxButton* BitBtn2 = nullptr;
    wxButton* BitBtn3 = nullptr;
    wxButton* BitBtn4 = nullptr;
    wxButton* BitBtn5 = nullptr;
    // The language the captions show; none before the first page.
    const LanguageProfile* CaptionsProfile = nullptr;

    bool PlacementRestored = false;
    // Until the window is first on the screen at a real size, the toolkit reports bounds the
    // user never saw: the design bounds before the restore, and on GTK a transient client one
    // pixel high while the window is mapped. Saving them would overwrite the stored placement,
    // so resizes are saved only once it has settled, and a close before then saves the bounds
    // the window was shown with.
    bool WindowShown = false;
    bool PlacementSettled = false;
    Placement ShownPlacement;
    // The toolkit also reports sizes that did not change, as when the browser view is put in
    // place after a move or the find bar is shown or hidden; only a change of size is a resize,
    // and saved.
    std::optional<wxSize> SavedSize;
    TCommandWatch CommandWatch;
    DataFolderHold Hold;
    // Set once another viewer holds the data folder: this one then leaves its files alone.
    bool FolderYielded = false;
    // Set as the window closes: it has written its files and let go of the folder.
    bool Closing = false;
    int TicksSinceCleanup = 0;
    StaleCopySweep StaleCopies;
};

extern THelpForm* HelpForm;

// How long the process may go on once the window is destroyed: well above what the toolkit and
// the engine take to end (under a second), so that it only cuts a wait that would never end.
inline constexpr std::chrono::seconds CloseLimit{5};
