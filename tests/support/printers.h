#pragma once

// How a failing comparison prints the project's values: each in the words its header uses,
// instead of GoogleTest's dump of the object's bytes. A test that compares one of these includes
// this header, so that every test program prints it the same way.

#include "browsing/context_menu.h"
#include "browsing/error_page.h"
#include "browsing/find_count.h"
#include "browsing/page_process_watchdog.h"
#include "browsing/reader_key.h"
#include "common/file_access.h"
#include "display/toolbar_layout.h"
#include "placement/placement.h"
#include "search/manual_search.h"
#include "search/search_index.h"

#include <ostream>

void PrintTo(const ButtonBounds& bounds, std::ostream* out);
// As the placement file holds it.
void PrintTo(const Placement& placement, std::ostream* out);
void PrintTo(const ScreenSize& size, std::ostream* out);
void PrintTo(const FindProgress& progress, std::ostream* out);
void PrintTo(const FileIdentity& identity, std::ostream* out);
void PrintTo(const MenuEntry& entry, std::ostream* out);
void PrintTo(ReaderKey key, std::ostream* out);
void PrintTo(EngineEdit edit, std::ostream* out);
void PrintTo(PageTrouble trouble, std::ostream* out);
void PrintTo(PageProcessWatchdog::Action action, std::ostream* out);
void PrintTo(PageProcessWatchdog::Ending ending, std::ostream* out);
void PrintTo(const PageProcessWatchdog::Recovery& recovery, std::ostream* out);
void PrintTo(const ManualSearch::PageStamp& stamp, std::ostream* out);
void PrintTo(const ReaderWord& word, std::ostream* out);
