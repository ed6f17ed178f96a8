#pragma once

#include "channel/command_file.h"
#include "display/browser_view.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <string>

// The one window of the program. Its handlers only wire toolkit events to the core.
class THelpForm : public wxFrame, private CommandActions {
  public:
    THelpForm();

    // The first show restores the stored placement before the window is mapped.
    bool Show(bool show = true) override;

    wxPanel* Panel1 = nullptr;
    TWebBrowser* WebBrowser = nullptr;
    wxTimer Timer1;
    wxButton* BitBtn1 = nullptr;
    wxButton* BitBtn2 = nullptr;
    wxButton* BitBtn3 = nullptr;
    wxButton* BitBtn4 = nullptr;
    wxButton* BitBtn5 = nullptr;

    std::string ProgramDir;
    std::string DataDir;

  private:
    void BuildControls();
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

    void ShowPage(std::int16_t page, std::int16_t anchor) override;
    void CloseViewer() override;

    bool PlacementRestored = false;
    // Before the window is first on the screen, the toolkit raises resize events for sizes the
    // window never had for the user (the design size, and on GTK a transient tiny one); saving
    // them would overwrite the stored placement, so saving starts with the show event.
    bool PlacementSaving = false;
};

extern THelpForm* HelpForm;
