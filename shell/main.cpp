#include "shell/help_window.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#ifdef __WXGTK__
#include <gdk/gdk.h>
#include <glib.h>
#endif

#include <cstdlib>
#include <exception>

namespace {

class TSorvHelpApp : public wxApp {
  public:
    bool OnInit() override {
        SetAppName("SorvHelp");
        SetClassName("SorvHelp");
        HelpForm = new THelpForm();
        HelpForm->Show();
        return true;
    }

    // An error escaping a handler leaves the loop and reaches the program entry.
    bool OnExceptionInMainLoop() override { throw; }
};

// Window bounds and staying on top need X11; on a Wayland session GTK's X11 backend is used,
// unless the user chose a backend.
void PrepareToolkit() {
#ifdef __WXGTK__
    setenv("GDK_BACKEND", "x11", 0);
    g_set_prgname("sorvhelp");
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
    } catch (const std::exception& error) {
        wxMessageBox(wxString::FromUTF8(error.what()), "SorvHelp", wxOK | wxICON_ERROR);
    } catch (...) {
        wxMessageBox("Unknown error", "SorvHelp", wxOK | wxICON_ERROR);
    }
    wxEntryCleanup();
    return 0;
}
