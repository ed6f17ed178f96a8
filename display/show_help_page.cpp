#include "display/show_help_page.h"

#include "display/page_address.h"
#include "display/program_state.h"
// The routine acts on the one help window, which sits a layer above the page display.
#include "shell/help_window.h"

void ShowHelpPage(std::int16_t page, std::int16_t anchor) {
    const PageDisplay display =
        ResolvePageDisplay(HelpLanguage, HelpForm->ProgramFolder(), page, anchor);
    HelpForm->ShowLanguage(*display.Profile);
    HelpForm->Navigate(display.Address);
}
