#pragma once

// What a key, or an item of the context menu, does for the reader of the page, on top of what the
// view itself does with it.
enum class ReaderKey {
    None,
    Find,
    FindNext,
    FindPrevious,
    SearchAllPages,
    CloseFind,
    ZoomIn,
    ZoomOut,
    ZoomReset,
    Print,
    Reload,
    Back,
    Forward,
};
