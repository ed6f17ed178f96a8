#include "display/page_address.h"
#include "display/program_state.h"
#include "display/show_help_page.h"
// The toolbar's handlers are members of the help window, which sits a layer above the page
// display.
#include "shell/help_window.h"

void THelpForm::BitBtn1Click(wxCommandEvent&) {
    WebBrowser->GoBack();
}

void THelpForm::BitBtn2Click(wxCommandEvent&) {
    WebBrowser->GoForward();
}

void THelpForm::BitBtn3Click(wxCommandEvent&) {
    ShowHelpPage(ContentsPageFor(ContentsFlags), 0);
}

void THelpForm::BitBtn4Click(wxCommandEvent&) {
    ShowHelpPage(IndexPage, 0);
}

void THelpForm::BitBtn5Click(wxCommandEvent&) {
    ShowHelpPage(GlossaryPage, 0);
}
