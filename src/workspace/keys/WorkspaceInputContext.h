// The window's state when a workspace key arrives: whether the application
// is active, the menus open, a modal window or sheet, and what holds the
// keyboard. A plain value the window fills; any thread.
#pragma once

namespace selvarin {

// What holds the keyboard when the event arrives.
enum class KeyboardHolder { none, other, textInput };  // textInput: a text view, text field or slider

struct WorkspaceInputContext {
    bool hasApplication = true;
    int menuDepth = 0;          // menus open now
    bool modalOrSheet = false;  // a modal window, or a sheet on the key window
    KeyboardHolder firstResponder = KeyboardHolder::none;
};

}  // namespace selvarin
