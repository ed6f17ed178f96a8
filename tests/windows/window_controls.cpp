// Prints where a top-level window of this session and its buttons lie on the screen, for a test
// that reads a screenshot of them:
//   window_controls TITLE
// prints "client LEFT TOP RIGHT BOTTOM" for the window's client area, then one line
// "button LEFT TOP RIGHT BOTTOM CAPTION" per button, in screen pixels (right and bottom
// excluded), the caption in UTF-8. Exits 1 when no window has the title.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

BOOL CALLBACK PrintButton(HWND child, LPARAM) {
    wchar_t className[64] = {};
    GetClassNameW(child, className, 64);
    if (_wcsicmp(className, L"Button") == 0 && IsWindowVisible(child)) {
        RECT bounds{};
        GetWindowRect(child, &bounds);
        wchar_t caption[256] = {};
        GetWindowTextW(child, caption, 256);
        std::printf("button %ld %ld %ld %ld %s\n", bounds.left, bounds.top, bounds.right,
                    bounds.bottom, Utf8(caption).c_str());
    }
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::puts("usage: window_controls TITLE");
        return 2;
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, nullptr, 0);
    std::wstring title(size > 0 ? size - 1 : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, title.data(), size);
    const HWND window = FindWindowW(nullptr, title.c_str());
    if (window == nullptr) {
        return 1;
    }
    RECT client{};
    GetClientRect(window, &client);
    POINT corner{0, 0};
    ClientToScreen(window, &corner);
    std::printf("client %ld %ld %ld %ld\n", corner.x, corner.y, corner.x + client.right,
                corner.y + client.bottom);
    EnumChildWindows(window, PrintButton, 0);
    return 0;
}
