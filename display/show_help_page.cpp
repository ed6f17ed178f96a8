#include "display/show_help_page.h"

#include "common/program_state.h"
#include "display/page_address.h"
#include "display/toolkit_text.h"
#include "shell/help_window.h"

void ShowHelpPage(std::int16_t page, std::int16_t anchor) {
    const PageDisplay display =
        ResolvePageDisplay(HelpLanguage, HelpForm->ProgramDir, page, anchor);
    const LanguageProfile& profile = *display.Profile;
    // The captions change only with the language: a button given its label again rebuilds its
    // label and image, which would take a few milliseconds of every page shown.
    if (HelpForm->CaptionsProfile != &profile) {
        HelpForm->CaptionsProfile = &profile;
        HelpForm->SetTitle(FromWindows1252(profile.WindowCaption));
        HelpForm->BitBtn1->SetLabel(FromWindows1252(profile.BackCaption));
        HelpForm->BitBtn2->SetLabel(FromWindows1252(profile.NextCaption));
        HelpForm->BitBtn3->SetLabel(FromWindows1252(profile.ContentsCaption));
        HelpForm->BitBtn5->SetLabel(FromWindows1252(profile.GlossaryCaption));
        HelpForm->WebBrowser->ShowLanguage(profile);
    }
    HelpForm->WebBrowser->Navigate(display.Address);
}
