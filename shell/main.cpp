#include "shell/help_window.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#ifdef __WXGTK__
#include "engine/quiet_log.h"

#include <gdk/gdk.h>
#include <glib.h>
#endif

#include <cstdlib>
#include <exception>

namespace {

// The message of the exception being handled; call only from a handler.
wxString CurrentErrorMessage() {
    try {
        throw;
    } catch (const std::exception& error) {
        return wxString::FromUTF8(error.what());
    } catch (...) {
        return "Unknown error";
    }
}

// The toolkit's standard error box: the one report the program ever makes.
void ShowErrorBox(const wxString& message) {
    wxMessageBox(message, "SorvHelp", wxOK | wxICON_ERROR);
}

class TSorvHelpApp : public wxApp {
  public:
    bool OnInit() override {
        // The toolkit's own messages would pop up boxes of their own; the error box is the one
        // report the program makes.
        wxLog::DontCreateOnDemand();
        delete wxLog::SetActiveTarget(nullptr);
        // No control of the viewer's waits on idle or update-UI events, which would otherwise go
        // to every control after each tick of an idle viewer.
        wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
        wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
        SetAppName("SorvHelp");
        SetClassName("SorvHelp");
        // A data folder another viewer holds is left alone: this one ends before any window.
        const InstallLocations locations = LookUpInstallLocations();
        DataFolderHold hold(locations.DataDir);
        if (hold.Take() == DataFolderHold::Outcome::HeldByAnother) {
            return false;
        }
        HelpForm = new THelpForm(locations, std::move(hold));
        HelpForm->Show();
        return true;
    }

    // An error escaping a handler is shown, and the loop ends; the program then returns 0. The
    // window takes no more ticks or clicks meanwhile, so the box cannot be followed by another.
    bool OnExceptionInMainLoop() override {
        const wxString message = CurrentErrorMessage();
        if (HelpForm != nullptr) {
            HelpForm->Abandon();
            HelpForm->Disable();
        }
        ShowErrorBox(message);
        return false;
    }
};

// Window bounds and staying on top need X11; on a Wayland session GTK's X11 backend is used,
// unless the user chose a backend. Without a GPU the engine's DMA-BUF renderer draws the same
// pages in software at a cost of about 70 MB, so it is left out unless the user chose it.
void PrepareToolkit() {
#ifdef __WXGTK__
    KeepLibraryNoticesQuiet();
    setenv("GDK_BACKEND", "x11", 0);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    g_set_prgname("sorvhelp");
    g_set_application_name("SorvHelp");
    gdk_set_program_class("SorvHelp");
#endif
}

} // namespace

wxIMPLEMENT_APP_NO_MAIN(TSorvHelpApp);

// The command line is ignored: only the program's name reaches the toolkit.
int main(int, char** argv) {
    PrepareToolkit();
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    wxDISABLE_DEBUG_SUPPORT();
    try {
        if (wxEntryStart(toolkitArgc, toolkitArgv)) {
            if (wxTheApp->CallOnInit()) {
                wxTheApp->OnRun();
            }
            wxTheApp->OnExit();
        }
    } catch (...) {
        const wxString message = CurrentErrorMessage();
        if (HelpForm != nullptr) {
            HelpForm->Abandon();
        }
        ShowErrorBox(message);
    }
    wxEntryCleanup();
    return 0;
}
