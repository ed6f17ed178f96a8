/*
 * Maps a key press to a reader's command by exact comparison of its modifiers, keeping no state;
 * whether the find bar is open changes what F3, Shift+F3 and Escape mean.
 */
#include "view/reader_keys.h"

ReaderKey ReaderKeyFor(const wxKeyEvent& key, bool findOpen) {
    const int code = key.GetKeyCode();
    const int modifiers = key.GetModifiers();
    // Shift is let through because many keyboard layouts need it to type a plus sign. Ctrl+Shift+F
    // matches no case here and goes on to the test below.
    if (modifiers == wxMOD_CONTROL || modifiers == (wxMOD_CONTROL | wxMOD_SHIFT)) {
        switch (code) {
        case '+':
        case '=':
        case WXK_NUMPAD_ADD:
            return ReaderKey::ZoomIn;
        case '-':
        case '_':
        case WXK_NUMPAD_SUBTRACT:
            return ReaderKey::ZoomOut;
        }
    }
    if (modifiers == (wxMOD_CONTROL | wxMOD_SHIFT) && code == 'F') {
        return ReaderKey::SearchAllPages;
    }
    if (modifiers == wxMOD_CONTROL) {
        switch (code) {
        // Key-down events give letters as capitals, whatever the state of Shift.
        case 'F':
            return ReaderKey::Find;
        case 'P':
            return ReaderKey::Print;
        case '0':
        case WXK_NUMPAD0:
            return ReaderKey::ZoomReset;
        }
    }
    if (modifiers == wxMOD_ALT && code == WXK_LEFT) {
        return ReaderKey::Back;
    }
    if (modifiers == wxMOD_ALT && code == WXK_RIGHT) {
        return ReaderKey::Forward;
    }
    if (code == WXK_F5 && modifiers == wxMOD_NONE) {
        return ReaderKey::Reload;
    }
    if (code == WXK_F3 && modifiers == wxMOD_NONE) {
        return findOpen ? ReaderKey::FindNext : ReaderKey::Find;
    }
    // While the bar is closed, Shift+F3 falls through to None.
    if (code == WXK_F3 && modifiers == wxMOD_SHIFT && findOpen) {
        return ReaderKey::FindPrevious;
    }
    if (code == WXK_ESCAPE && modifiers == wxMOD_NONE && findOpen) {
        return ReaderKey::CloseFind;
    }
    return ReaderKey::None;
}
