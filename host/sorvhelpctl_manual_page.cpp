// Writes the manual page sorvhelpctl(1) from the table that sorvhelpctl's --help is made of.
//   sorvhelpctl_manual_page OUTPUT
#include "host/sorvhelpctl_commands.h"

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace cli = sorvhelp::host::cli;

namespace {

// Text as roff reads it: a backslash and a hyphen written as themselves, and no line taken for a
// request by its first character.
std::string Roff(std::string_view text) {
    // Goes character by character, so the backslashes it adds are not escaped a second time:
    // --page becomes \-\-page.
    std::string escaped;
    for (const char c : text) {
        if (c == '\\') {
            escaped += "\\e";
        } else if (c == '-') {
            // A bare hyphen may be typeset as a typographic one; \- keeps option names fit for
            // searching and copying.
            escaped += "\\-";
        } else {
            escaped += c;
        }
    }
    // Roff takes a line that starts with a period or an apostrophe for a request; the zero-width
    // \& in front makes it plain text.
    if (escaped.starts_with('.') || escaped.starts_with('\'')) {
        escaped.insert(0, "\\&");
    }
    return escaped;
}

void WriteOption(std::ostream& page, const cli::OptionText& option) {
    page << ".TP\n\\fB" << Roff(option.Name) << "\\fR";
    if (!option.Value.empty()) {
        page << " \\fI" << Roff(option.Value) << "\\fR";
    }
    // The period is added here, so an option's Help text must not end with one.
    page << "\n" << Roff(option.Help) << ".\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: sorvhelpctl_manual_page OUTPUT\n";
        return 2;
    }
    // Binary mode keeps the line ends as a bare \n on Windows too.
    std::ofstream page(argv[1], std::ios::binary);
    page << ".TH SORVHELPCTL 1 \"December 2026\" \"SorvHelp 3.4\" \"User Commands\"\n";
    page << ".SH NAME\nsorvhelpctl \\- " << Roff(cli::ToolSummary) << "\n";
    page << ".SH SYNOPSIS\n";
    for (const cli::CommandText& command : cli::Commands()) {
        // Without .br roff would fill the usage lines into one paragraph.
        page << "\\fBsorvhelpctl\\fR " << Roff(cli::UsageLine(command)) << "\n.br\n";
    }
    page << "\\fBsorvhelpctl\\fR \\fICOMMAND\\fR \\-\\-help\n.br\n";
    page << "\\fBsorvhelpctl help\\fR [\\fICOMMAND\\fR]\n.br\n";
    page << "\\fBsorvhelpctl\\fR \\-\\-help\n.br\n\\fBsorvhelpctl\\fR \\-\\-version\n";
    page << ".SH DESCRIPTION\n" << Roff(cli::ToolDescription) << "\n";
    page << ".PP\n" << Roff(cli::ValuesText) << "\n";
    page << ".SH COMMANDS\n";
    for (const cli::CommandText& command : cli::Commands()) {
        page << ".SS " << Roff(command.Name) << "\n" << Roff(command.Description) << "\n";
        for (const cli::OptionText& option : command.Options) {
            WriteOption(page, option);
        }
    }
    page << ".SH OPTIONS\n";
    // The empty value makes WriteOption leave out the italic placeholder.
    WriteOption(page, {"-h, --help", "",
                       "prints the usage, of the tool or of the command "
                       "it follows, and exits"});
    page << ".TP\n.B \\-\\-version\nprints the version and exits.\n";
    page << ".SH EXIT STATUS\n" << Roff(cli::ExitStatusText) << "\n";
    page << ".SH ENVIRONMENT\n";
    for (const cli::NamedText& variable : cli::Environment) {
        page << ".TP\n.B " << Roff(variable.Name) << "\n" << Roff(variable.Text) << ".\n";
    }
    page << ".SH SEE ALSO\n.BR sorvhelp (1),\n.BR sorvhelp_host (3)\n";
    page.close();
    // A failed open or write leaves the stream in a failed state, in which later output does
    // nothing, and close() flushes what is still buffered. One check after it therefore covers
    // them all.
    if (!page) {
        std::cerr << "sorvhelpctl_manual_page: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
