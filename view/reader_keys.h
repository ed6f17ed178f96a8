#pragma once

#include "browsing/reader_key.h"

#include <wx/event.h>

// The reader's meaning of a key press. F3 opens the find bar while it is closed and goes to the
// next match once it is open; Escape means something only while it is open. Ctrl+Shift+F
// searches every page. F5 reloads the page from its file, as a writer who edited it expects.
ReaderKey ReaderKeyFor(const wxKeyEvent& key, bool findOpen);
