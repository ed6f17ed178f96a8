#pragma once

#include "display/language_profiles.h"

#include <string>
#include <string_view>

// The viewer's own page, shown in the view where the engine would show its error for an address
// that cannot be shown: in the profile's language, it says what is missing (a page of the
// installed manual, for a local address) or that the site cannot be reached (for any other),
// shows the address wrapped to the view's width, and links to the contents (ContentsLink).
// UTF-8 HTML, the address escaped; a local address shows as its path when that is UTF-8.
// Why the address cannot be shown: missing (a local page) or unreachable (a web page), as the
// address says, or refused or ended by the viewer (frozen, too large, keeping the machine busy),
// whatever the address.
enum class PageTrouble { NotThere, Refused, Unresponsive, TooMuchMemory, Busy };
std::string ErrorPageHtml(const LanguageProfile& profile, std::string_view url,
                          PageTrouble trouble = PageTrouble::NotThere);
