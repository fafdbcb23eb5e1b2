/*
 * Draws a group box without a background of its own and lets the mouse pass through it. WindowProc
 * sends both WM_PAINT and WM_PRINTCLIENT to Draw, which draws the whole frame, paints the parent's
 * background over the stretch of line behind the title, and writes the title last. The order
 * matters, since the later steps cover part of the earlier ones.
 */
#include "KGroupBox.h"
#include "KGdiHandle.h"
#include "KMethodGuard.h"
#include "KWindowServices.h"
#include <string>

void CKGroupBox::Draw(HDC dc, const RECT& rect)
{
    KMETHOD_BEGIN(L"CKGroupBox::Draw")
    HWND wnd = GetHwnd();
    std::wstring text(size_t(::GetWindowTextLengthW(wnd)) + 1, L'\0');
    text.resize(size_t(::GetWindowTextW(wnd, &text[0], int(text.size()))));
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(wnd, WM_GETFONT, 0, 0));
    KSelectObject selectFont(dc, font);
    SIZE extent{0, 0};
    ::GetTextExtentPoint32W(dc, L"X", 1, &extent);
    // The frame's top line runs through the middle of the title: with a text height of 16 it lies
    // 8 below rect.top.
    const int top = rect.top + extent.cy / 2;
    KBrushHandle frame(::CreateSolidBrush(m_frame));
    RECT edge = {rect.left, top, rect.right, rect.bottom};
    ::FrameRect(dc, &edge, frame.get());
    if (text.empty())
        return;
    RECT label = {rect.left + 8, rect.top, rect.right - 8, rect.top + extent.cy};
    RECT measure = label;
    ::DrawTextW(dc, text.c_str(), -1, &measure, DT_SINGLELINE | DT_CALCRECT);
    // The title interrupts the frame line: the parent's background shows behind it.
    RECT gap = {label.left - 2, top, measure.right + 2, top + 1};
    POINT origin{};
    ::GetViewportOrgEx(dc, &origin);
    // GetClipRgn fills a region that must already exist. It returns 1 when the context had a clip;
    // otherwise the null passed below takes the temporary clip away again.
    HRGN clip = ::CreateRectRgn(0, 0, 0, 0);
    KRegionHandle saved(clip);
    const bool hadClip = ::GetClipRgn(dc, clip) == 1;
    ::IntersectClipRect(dc, gap.left, gap.top, gap.right, gap.bottom);
    CKWindowServices::PaintParentBackground(wnd, dc);
    ::SelectClipRgn(dc, hadClip ? clip : nullptr);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::IsWindowEnabled(wnd) ? m_text : ::GetSysColor(COLOR_GRAYTEXT));
    ::DrawTextW(dc, text.c_str(), -1, &label, DT_SINGLELINE | DT_LEFT);
    KMETHOD_END
}

LRESULT CKGroupBox::WindowProc(UINT message, WPARAM wParam, LPARAM, bool& handled)
{
    switch (message)
    {
    case WM_PAINT: {
        KPaintDC paint(GetHwnd());
        RECT rc;
        ::GetClientRect(GetHwnd(), &rc);
        Draw(paint.get(), rc);
        handled = true;
        return 0;
    }
    case WM_PRINTCLIENT: {
        RECT rc;
        ::GetClientRect(GetHwnd(), &rc);
        Draw(reinterpret_cast<HDC>(wParam), rc);
        handled = true;
        return 0;
    }
    case WM_ERASEBKGND:
        handled = true;
        // Nothing is erased; the 1 tells the platform that the background is done, so the parent's
        // stays visible.
        return 1;
    case WM_NCHITTEST:
        handled = true;
        // Passes the hit on to the windows beneath, so that controls inside the box get their
        // clicks.
        return HTTRANSPARENT;
    }
    return 0;
}
