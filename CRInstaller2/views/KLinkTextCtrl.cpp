/*
 * Makes a static text work as a link from the keyboard. Enter is claimed from the dialog through
 * WM_GETDLGCODE, then Enter or Space reaches the parent as the same STN_CLICKED notification a
 * click gives. Focus changes repaint the control, and the paint handler adds the focus rectangle.
 */
#include "KLinkTextCtrl.h"

// Sent, not posted, so the parent has dealt with the notification when this returns.
void CLinkTextCtrl::NotifyParent(WORD code)
{
    HWND wnd = GetHwnd();
    ::SendMessageW(::GetParent(wnd), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(wnd), code), LPARAM(wnd));
}

void CLinkTextCtrl::DrawFocusCue()
{
    HWND wnd = GetHwnd();
    if (::GetFocus() != wnd)
        return;
    RECT rc{};
    ::GetClientRect(wnd, &rc);
    if (HDC dc = ::GetDC(wnd))
    {
        ::DrawFocusRect(dc, &rc);
        ::ReleaseDC(wnd, dc);
    }
}

LRESULT CLinkTextCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (message)
    {
    case WM_GETDLGCODE:
        // Enter belongs to the link while it has the focus, not to the dialog's default button.
        if (lParam && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
            reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN)
        {
            handled = true;
            return DLGC_WANTMESSAGE;
        }
        // Other keys, Tab included, stay with the dialog's own navigation.
        handled = true;
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_SPACE)
        {
            if (!(lParam & (1 << 30))) // a held key acts once
                NotifyParent(STN_CLICKED);
            handled = true;
            return 0;
        }
        break;
    // Both changes repaint, so the rectangle appears and goes.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        ::InvalidateRect(GetHwnd(), nullptr, TRUE);
        ::InvalidateRect(::GetParent(GetHwnd()), nullptr, FALSE);
        if (message == WM_SETFOCUS)
            NotifyParent(LinkFocused);
        handled = true;
        return 0;
    case WM_PAINT: {
        const LRESULT result = CPVStaticTextCtrl::WindowProc(message, wParam, lParam, handled);
        // Drawn after the base class, whose painting would otherwise cover it.
        DrawFocusCue();
        return result;
    }
    default:
        break;
    }
    return CPVStaticTextCtrl::WindowProc(message, wParam, lParam, handled);
}
