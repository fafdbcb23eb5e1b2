#pragma once
#include "KStaticTextCtrl.h"

// A row's text that acts as a link (the custom installation): reached with Tab, used with Enter
// or Space, and showing a focus cue while it has the focus. It tells its parent STN_CLICKED, as a
// click on it does, and STN_SETFOCUS-like news through WM_COMMAND with LinkFocused.
class CLinkTextCtrl : public CPVStaticTextCtrl
{
public:
    // The notification code sent to the parent when the link gets the focus.
    static const WORD LinkFocused = 0x4B46;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

private:
    void NotifyParent(WORD code);
    void DrawFocusCue();
};
