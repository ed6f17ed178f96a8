#include "display/show_help_page.h"

#include "display/page_address.h"
#include "shell/help_window.h"
#include "shell/program_state.h"
#include "shell/windows1252.h"

namespace {

wxString Caption(std::string_view windows1252) {
    return wxString::FromUTF8(Windows1252ToUtf8(windows1252));
}

} // namespace

void ShowHelpPage(std::int16_t page, std::int16_t anchor) {
    const PageDisplay display =
        ResolvePageDisplay(HelpLanguage, HelpForm->ProgramDir, page, anchor);
    const LanguageProfile& profile = *display.Profile;
    HelpForm->SetTitle(Caption(profile.WindowCaption));
    HelpForm->BitBtn1->SetLabel(Caption(profile.BackCaption));
    HelpForm->BitBtn2->SetLabel(Caption(profile.NextCaption));
    HelpForm->BitBtn3->SetLabel(Caption(profile.ContentsCaption));
    HelpForm->BitBtn5->SetLabel(Caption(profile.GlossaryCaption));
    HelpForm->WebBrowser->Navigate(display.Address);
}
