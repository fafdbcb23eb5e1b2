/*
 * Paints a progress control from two pictures. WindowProc takes over painting and erasing: OnPaint
 * lets Paint fill a back buffer and copies it to the screen in one go, while WM_PRINTCLIENT paints
 * straight into the caller's DC. Range and position are read from the control at each paint, so no
 * copy can go stale. The pictures are plain pointers that the bar does not own, so they have to
 * stay alive until they are replaced.
 */
#include "KProgressBar.h"
#include "KDialogSkinXmlConfig.h"
#include "KGdiHandle.h"
#include "KImage.h"
#include "KImagePainter.h"
#include "KMethodGuard.h"
#include "KWindowServices.h"
#include <commctrl.h>

// Each picture falls back on its own, so a skin may supply just one of the two.
void CKProgressBar::LoadImages(const CKDialogSkinXmlConfig& skin, const CKImage* sharedFull,
                               const CKImage* sharedEmpty)
{
    const CKImage* full = skin.GetControlImage(L"Prog_bar_full.png");
    const CKImage* empty = skin.GetControlImage(L"Prog_bar_empty.png");
    SetImages(full ? full : sharedFull, empty ? empty : sharedEmpty);
}

void CKProgressBar::SetImages(const CKImage* full, const CKImage* empty)
{
    m_full = full;
    m_empty = empty;
    if (GetHwnd())
        ::InvalidateRect(GetHwnd(), nullptr, FALSE);
}

// An empty range gives 0 and avoids a division by zero, and positions outside the range are
// clamped. The product is 64 bits wide so that a large range does not overflow it. Width 200 at
// position 1 of 0 to 3 gives 66.
int CKProgressBar::FullWidth(int width, int position, int low, int high)
{
    if (high <= low)
        return 0;
    position = position < low ? low : position > high ? high : position;
    return int(int64_t(width) * (position - low) / (high - low)); // rounded down
}

void CKProgressBar::Paint(HDC dc)
{
    KMETHOD_BEGIN(L"CKProgressBar::Paint")
    HWND wnd = GetHwnd();
    RECT rc;
    ::GetClientRect(wnd, &rc);
    if (m_paintBackground)
        CKWindowServices::PaintParentBackground(wnd, dc);
    PBRANGE range{};
    ::SendMessageW(wnd, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    const int position = int(::SendMessageW(wnd, PBM_GETPOS, 0, 0));
    const int full = FullWidth(rc.right - rc.left, position, range.iLow, range.iHigh);
    // Right-to-left bars fill from the right; a mirrored window's left already is the right.
    const LONG_PTR exStyle = ::GetWindowLongPtrW(wnd, GWL_EXSTYLE);
    const bool rtl = (exStyle & WS_EX_RTLREADING) && !(exStyle & WS_EX_LAYOUTRTL);
    RECT fullRect = rc, emptyRect = rc;
    if (rtl)
    {
        // With a width of 200 and 50 of it full, the full part covers 150 to 200 and the empty
        // part 0 to 150.
        fullRect.left = rc.right - full;
        emptyRect.right = fullRect.left;
    }
    else
    {
        fullRect.right = rc.left + full;
        emptyRect.left = fullRect.right;
    }
    const int mode = m_endCaps ? 2 : 0;
    if (m_empty && emptyRect.right > emptyRect.left)
        CKImagePainter::PaintImage(dc, emptyRect, *m_empty, mode, 0.25);
    if (m_full && fullRect.right > fullRect.left)
        CKImagePainter::PaintImage(dc, fullRect, *m_full, mode, 0.25);
    KMETHOD_END
}

void CKProgressBar::OnPaint()
{
    KMETHOD_BEGIN(L"CKProgressBar::OnPaint")
    KPaintDC paint(GetHwnd());
    RECT rc;
    ::GetClientRect(GetHwnd(), &rc);
    HDC dc = m_backBuffer.Prepare(rc.right, rc.bottom, paint.get());
    Paint(dc);
    m_backBuffer.CopyTo(paint.get());
    KMETHOD_END
}

LRESULT CKProgressBar::WindowProc(UINT message, WPARAM wParam, LPARAM, bool& handled)
{
    switch (message)
    {
    case WM_PAINT:
        OnPaint();
        handled = true;
        return 0;
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        handled = true;
        return 0;
    // Claiming the erase avoids a flash of background before OnPaint covers the whole client area.
    case WM_ERASEBKGND:
        handled = true;
        return 1;
    }
    return 0;
}
