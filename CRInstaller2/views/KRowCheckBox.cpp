/*
 * Turns Up and Down on the check box into notifications to the parent row and leaves other keys to
 * the base button.
 */
#include "KRowCheckBox.h"

LRESULT CRowCheckBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    if (message == WM_GETDLGCODE)
    {
        const LRESULT code = CKTransparentButton::WindowProc(message, wParam, lParam, handled);
        handled = true;
        // Without DLGC_WANTARROWS the dialog would use the arrow keys itself; the base button's
        // flags are kept.
        return code | DLGC_WANTARROWS;
    }
    if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN))
    {
        HWND wnd = GetHwnd();
        const WORD code = wParam == VK_UP ? ArrowUp : ArrowDown;
        ::SendMessageW(::GetParent(wnd), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(wnd), code), LPARAM(wnd));
        handled = true;
        return 0;
    }
    return CKTransparentButton::WindowProc(message, wParam, lParam, handled);
}
