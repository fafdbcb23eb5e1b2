/*
 * Paints a static control's text over a background fetched from its parent, in place of the
 * platform's own drawing. WindowProc answers the paint messages and hands the rest on; painting
 * goes through OnPaint, which lays down the parent's background and then calls DrawText, while a
 * print request calls DrawText alone. DrawText asks the window for text, font, styles and enabled
 * state on each call, so the object holds only a colour choice and extra draw flags. A subclass
 * changes the outcome through DefaultFlags.
 */
#include "KStaticTextCtrl.h"
#include "KGdiHandle.h"
#include "KMethodGuard.h"
#include "KWindowServices.h"
#include <string>

// Maps static styles to DrawText flags. SS_CENTER alone gives DT_CENTER | DT_WORDBREAK; with
// SS_CENTERIMAGE added it becomes DT_CENTER | DT_SINGLELINE | DT_VCENTER.
UINT CKStaticTextCtrl::FormatFromStyle(DWORD style, DWORD exStyle)
{
    UINT format = DT_NOPREFIX;
    switch (style & SS_TYPEMASK)
    {
    case SS_CENTER:
        format |= DT_CENTER | DT_WORDBREAK;
        break;
    case SS_RIGHT:
        format |= DT_RIGHT | DT_WORDBREAK;
        break;
    case SS_LEFTNOWORDWRAP:
        format |= DT_LEFT | DT_SINGLELINE;
        break;
    default:
        format |= DT_LEFT | DT_WORDBREAK;
        break;
    }
    // Vertical centring works on single lines only, so wrapping has to give way here.
    if (style & SS_CENTERIMAGE)
        format = (format & ~UINT(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
    if (exStyle & WS_EX_RTLREADING)
        format |= DT_RTLREADING;
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    else
        format &= ~UINT(DT_NOPREFIX);
    return format;
}

void CKStaticTextCtrl::DrawText(HDC dc, const RECT& rect)
{
    KMETHOD_BEGIN(L"CKStaticTextCtrl::DrawText")
    HWND wnd = GetHwnd();
    const int length = ::GetWindowTextLengthW(wnd);
    if (length <= 0)
        return;
    // One extra character makes room for the terminator; the resize afterwards cuts the string to
    // what was really copied.
    std::wstring text(size_t(length) + 1, L'\0');
    text.resize(size_t(::GetWindowTextW(wnd, &text[0], length + 1)));
    COLORREF color = m_color;
    // Window text colour is set first, so it remains the answer when the parent sets no colour of
    // its own.
    if (!m_hasColor)
    {
        // The colour the dialog gives its static controls.
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        ::SendMessageW(::GetParent(wnd), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                       reinterpret_cast<LPARAM>(wnd));
        color = ::GetTextColor(dc);
    }
    // Disabled grey wins over both a colour set by SetTextColor and the parent's colour.
    if (!::IsWindowEnabled(wnd))
        color = ::GetSysColor(COLOR_GRAYTEXT);
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(wnd, WM_GETFONT, 0, 0));
    KSelectObject selectFont(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, color);
    RECT rc = rect;
    UINT format = FormatFromStyle(DWORD(::GetWindowLongPtrW(wnd, GWL_STYLE)),
                                  DWORD(::GetWindowLongPtrW(wnd, GWL_EXSTYLE))) |
                  DefaultFlags() | m_extraFlags;
    if (format & DT_END_ELLIPSIS)
    {
        // Only a text that does not fit is shortened: the platform's ellipsis measures shaped
        // right-to-left text (Arabic with its marks) too wide and cuts a text that fits.
        RECT needed = rc;
        ::DrawTextW(dc, text.c_str(), -1, &needed, (format & ~UINT(DT_END_ELLIPSIS)) | DT_CALCRECT);
        if (needed.right - needed.left <= rc.right - rc.left &&
            needed.bottom - needed.top <= rc.bottom - rc.top)
            format &= ~UINT(DT_END_ELLIPSIS);
    }
    // FormatFromStyle pairs DT_VCENTER with DT_SINGLELINE, so this case arises from the flags of
    // DefaultFlags or SetDrawFlags.
    if ((format & DT_VCENTER) && !(format & DT_SINGLELINE))
    {
        // The platform centres single lines only: a wrapped text is centred as one block.
        RECT needed = rc;
        ::DrawTextW(dc, text.c_str(), -1, &needed, format | DT_CALCRECT);
        // In a rectangle 60 high a wrapped text of 40 leaves 20 spare and starts 10 lower. A text
        // taller than the rectangle keeps its top, so its first lines stay visible.
        const int spare = (rc.bottom - rc.top) - (needed.bottom - needed.top);
        if (spare > 0)
            rc.top += spare / 2;
    }
    ::DrawTextW(dc, text.c_str(), -1, &rc, format);
    KMETHOD_END
}

void CKStaticTextCtrl::OnPaint()
{
    KMETHOD_BEGIN(L"CKStaticTextCtrl::OnPaint")
    KPaintDC paint(GetHwnd());
    RECT rc;
    ::GetClientRect(GetHwnd(), &rc);
    CKWindowServices::PaintParentBackground(GetHwnd(), paint.get());
    DrawText(paint.get(), rc);
    KMETHOD_END
}

LRESULT CKStaticTextCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (message)
    {
    case WM_PAINT:
        OnPaint();
        handled = true;
        return 0;
    // Only the text is drawn here; the background in the sender's dc stays as it is.
    case WM_PRINTCLIENT: {
        RECT rc;
        ::GetClientRect(GetHwnd(), &rc);
        DrawText(reinterpret_cast<HDC>(wParam), rc);
        handled = true;
        return 0;
    }
    // Nothing is erased, because OnPaint covers the area with the parent's background itself.
    case WM_ERASEBKGND:
        handled = true;
        return 1;
    case WM_SETTEXT: {
        // The platform draws the new text itself while the control is visible: hide it meanwhile.
        HWND wnd = GetHwnd();
        const LONG_PTR style = ::GetWindowLongPtrW(wnd, GWL_STYLE);
        // The bit is cleared directly in the style, not through ShowWindow, and the saved style is
        // put back after the text is stored.
        if (style & WS_VISIBLE)
            ::SetWindowLongPtrW(wnd, GWL_STYLE, style & ~LONG_PTR(WS_VISIBLE));
        const LRESULT r = DefProc(message, wParam, lParam);
        if (style & WS_VISIBLE)
        {
            ::SetWindowLongPtrW(wnd, GWL_STYLE, style);
            const RECT rc = CKWindowServices::RectInParent(wnd);
            ::InvalidateRect(::GetParent(wnd), &rc, TRUE);
            ::InvalidateRect(wnd, nullptr, FALSE);
        }
        handled = true;
        return r;
    }
    }
    return 0;
}
