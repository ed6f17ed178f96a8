#pragma once

#include <wx/webview.h>

#include <functional>

// The one place that uses the web view library's own symbols (its factory and event types); the
// rest of the program reaches the engine through wxWebView's virtual functions. On Linux this is
// a module that the viewer loads only when it creates the view, so that the hundred libraries
// of the engine are not loaded before the window is on the screen.
//
// Creates the engine in parent; loadEnded runs with the address of each load that is committed.
using EngineFactory = wxWebView* (*)(wxWindow* parent,
                                     std::function<void(const wxString&)> loadEnded);

extern "C" wxWebView* SorvHelpCreateEngine(wxWindow* parent,
                                           std::function<void(const wxString&)> loadEnded);

// The factory, from the module next to the program or in its installed folder. Throws
// std::runtime_error when neither loads.
EngineFactory LoadEngineFactory();
