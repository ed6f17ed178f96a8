// A host program in C++ that shows page 15 of the English manual, starting the viewer if needed,
// through the data folder the user's settings name.
#include <sorvhelp_host.hpp>

#include <iostream>

int main() {
    const sorvhelp::HostCallResult shown =
        sorvhelp::ShowPage(nullptr, SORVHELP_LANGUAGE_ENGLISH, 15, 0, 0, true);
    std::cout << shown.Name() << (shown.Ok() ? "" : ": " + shown.Message) << "\n";
    return shown.Ok() ? 0 : 1;
}
