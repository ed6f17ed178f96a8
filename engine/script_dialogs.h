#pragma once

#include "engine/browser_engine.h"

#include <webkit2/webkit2.h>

#include <functional>

// A page's alert, confirm and prompt are shown in a box of the viewer's own, in the window's
// language (texts), over the window and titled without the page's address, in place of the
// engine's, which speaks English and names the page's local path. A page leaving (beforeunload)
// is never asked about: nothing holds the host's next page. texts must outlive the engine.
void ShowScriptDialogsInOwnBoxes(WebKitWebView* engine, const std::function<DialogTexts()>& texts);

// Closes the box a page has open (as Cancel), so that a page waiting on it lets the next load go.
void CloseScriptDialog(WebKitWebView* engine);

// Whether a page waits on a box of the viewer's: it is then neither frozen nor busy.
bool ScriptDialogOpen(WebKitWebView* engine);
