#pragma once

#include "engine/browser_engine.h"

// Passes the toolkit's own view events (loads settled and finished, new windows asked, links
// followed) to the handlers; the same on every platform.
void BindEngineEvents(wxWebView& engine, const EngineHandlers& handlers);
