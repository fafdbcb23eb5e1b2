/*
 * Keeps a blended window under a dialog. Attach stores the painter and the geometry, creates the
 * window and places it at once. From then on ProcessMessage turns the dialog's position, show and
 * size messages into PositionShading calls and its WM_DESTROY into Detach.
 */
#include "KWndShadow.h"
#include "KMethodGuard.h"

void CKWndShadow::Attach(HWND dialog, CKBlendedWindow::Painter painter, SIZE pictureSize, bool frameAround)
{
    KMETHOD_BEGIN(L"CKWndShadow::Attach")
    m_dialog = dialog;
    m_painter = std::move(painter);
    m_pictureSize = pictureSize;
    m_frameAround = frameAround;
    // No drawn size yet: the first PositionShading that finds the dialog visible paints the
    // picture, even when Attach runs while the dialog is hidden.
    m_drawnSize = {0, 0};
    m_window.Create();
    PositionShading();
    KMETHOD_END
}

void CKWndShadow::Detach()
{
    m_window.Destroy();
    m_dialog = nullptr;
}

void CKWndShadow::PositionShading()
{
    KMETHOD_BEGIN(L"CKWndShadow::PositionShading")
    HWND shadow = m_window.GetHwnd();
    if (!shadow || !m_dialog)
        return;
    if (!IsWindowVisible(m_dialog) || IsIconic(m_dialog))
    {
        ShowWindow(shadow, SW_HIDE);
        return;
    }
    RECT rc{};
    GetWindowRect(m_dialog, &rc);
    if (m_frameAround)
        InflateRect(&rc, FrameAroundMargin, FrameAroundMargin);
    else
    {
        // The picture is centred on the dialog: for a dialog from x 100 to 500 and a picture 300
        // wide, cx is 300 and the shadow spans 150 to 450.
        const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
        rc = {cx - m_pictureSize.cx / 2, cy - m_pictureSize.cy / 2, 0, 0};
        rc.right = rc.left + m_pictureSize.cx;
        rc.bottom = rc.top + m_pictureSize.cy;
    }
    const SIZE size{rc.right - rc.left, rc.bottom - rc.top};
    // Directly below the dialog.
    SetWindowPos(shadow, m_dialog, rc.left, rc.top, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // A mere move keeps the picture; only a new size has it painted again.
    if (size.cx != m_drawnSize.cx || size.cy != m_drawnSize.cy)
    {
        m_drawnSize = size;
        if (m_painter)
            m_window.UpdateWindow(m_painter);
    }
    KMETHOD_END
}

bool CKWndShadow::ProcessMessage(UINT message, WPARAM, LPARAM, LRESULT&)
{
    KMETHOD_BEGIN(L"CKWndShadow::ProcessMessage")
    switch (message)
    {
    case WM_WINDOWPOSCHANGED:
    case WM_SHOWWINDOW:
    case WM_SIZE:
        PositionShading();
        break;
    case WM_DESTROY:
        Detach();
        break;
    default:
        break;
    }
    return false;
    KMETHOD_END
}
