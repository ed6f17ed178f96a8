#include "shell/help_window.h"

#include "channel/command_file.h"
#include "common/file_names.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#ifdef __WXGTK__
#include "engine/quiet_log.h"

#include <gdk/gdk.h>
#include <glib.h>
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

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

// What a host that starts the viewer hands it (Linux): the start lock, held until this viewer holds
// the data folder, so that hosts see it starting; and a pipe on which it says why it cannot start.
class StartHandover {
  public:
    StartHandover() : Began(std::chrono::steady_clock::now()) {
        const char* host = std::getenv("SORVHELP_STARTED_BY_HOST");
        FromHost = host != nullptr && std::string_view(host) == "1";
#ifndef _WIN32
        unsetenv("SORVHELP_STARTED_BY_HOST");
        Lock = Take("SORVHELP_START_LOCK");
        Report = Take("SORVHELP_START_REPORT");
#endif
    }

    // A viewer started otherwise than by a host leaves a close written before it started unread:
    // it was left by a host that died waiting on it (a host that starts a viewer withdraws it).
    void DropLeftClose(const std::string& dataDir) const {
        if (!FromHost) {
            WithdrawLeftClose(JoinPath(dataDir, CommandFileName),
                              std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - Began));
        }
    }

    // The one line that says why the viewer cannot start, on its terminal and to the host.
    void Say(const std::string& line) {
        const std::string text = line + "\n";
        std::fputs(text.c_str(), stderr);
#ifndef _WIN32
        if (Report >= 0) {
            // The host may have stopped listening.
            signal(SIGPIPE, SIG_IGN);
            [[maybe_unused]] const ssize_t written = write(Report, text.data(), text.size());
        }
#endif
    }

    void Release() {
#ifndef _WIN32
        for (int* descriptor : {&Lock, &Report}) {
            if (*descriptor >= 0) {
                close(*descriptor);
                *descriptor = -1;
            }
        }
#endif
    }

  private:
#ifndef _WIN32
    // A descriptor named in the environment, kept from the engine's processes.
    static int Take(const char* variable) {
        const char* value = std::getenv(variable);
        int descriptor = -1;
        if (value != nullptr && *value != '\0') {
            char* end = nullptr;
            const long number = std::strtol(value, &end, 10);
            if (*end == '\0' && number > STDERR_FILENO && number < 1 << 20 &&
                fcntl(static_cast<int>(number), F_SETFD, FD_CLOEXEC) == 0) {
                descriptor = static_cast<int>(number);
            }
        }
        unsetenv(variable);
        return descriptor;
    }
#endif
    std::chrono::steady_clock::time_point Began;
    bool FromHost = false;
    int Lock = -1;
    int Report = -1;
};

StartHandover Handover;

// Without a display the toolkit cannot start: the line names the display it was given.
std::string NoDisplayLine() {
#ifdef __WXGTK__
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return "sorvhelp: cannot open a display: DISPLAY is not set";
    }
    return std::string("sorvhelp: cannot open the display ") + display;
#else
    return "sorvhelp: the windowing system cannot be started";
#endif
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
        const DataFolderHold::Outcome held = hold.Take();
        Handover.Release();
        if (held == DataFolderHold::Outcome::HeldByAnother) {
            return false;
        }
        if (held == DataFolderHold::Outcome::Held) {
            Handover.DropLeftClose(locations.DataDir);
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

// The command line is ignored: only the program's name reaches the toolkit. A toolkit that cannot
// start (no display) is a failure: one line says so, and the exit status is 1.
int main(int, char** argv) {
    PrepareToolkit();
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    wxDISABLE_DEBUG_SUPPORT();
    // The toolkit's own line would not name the display.
    wxLog::EnableLogging(false);
    const bool started = wxEntryStart(toolkitArgc, toolkitArgv);
    wxLog::EnableLogging(true);
    if (!started) {
        Handover.Say(NoDisplayLine());
        return 1;
    }
    try {
        if (wxTheApp->CallOnInit()) {
            wxTheApp->OnRun();
        }
        wxTheApp->OnExit();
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
