/*
 * Draws a control into a memory bitmap and copies the finished picture out in one blit.
 * PaintWindow runs the whole path: Prepare sizes the buffer, the parent's background goes in
 * first, the caller draws over it, and CopyTo sends it to the screen.
 */
#include "KBackBuffer.h"
#include "KMethodGuard.h"
#include "KWindowServices.h"

// GDI does not delete a bitmap that is still selected, so the context gets its first one back.
CKBackBuffer::~CKBackBuffer()
{
    if (m_dc && m_old)
        ::SelectObject(m_dc.get(), m_old);
}

HDC CKBackBuffer::Prepare(int width, int height, HDC like)
{
    KMETHOD_BEGIN(L"CKBackBuffer::Prepare")
    width = width > 0 ? width : 1;
    height = height > 0 ? height : 1;
    if (!m_dc)
    {
        m_dc.reset(::CreateCompatibleDC(nullptr));
        if (!m_dc)
            throw K_WIN32_ERROR(KE_UNDEFINED);
    }
    ::SetLayout(m_dc.get(), like ? ::GetLayout(like) : 0);
    if (m_bitmap && width == m_width && height == m_height)
        return m_dc.get();
    KBitmapHandle bitmap = CKWindowServices::CreateDibSection(width, height, nullptr);
    HGDIOBJ previous = ::SelectObject(m_dc.get(), bitmap.get());
    // Only the first swap yields the context's own bitmap; later swaps return an earlier picture.
    if (!m_old)
        m_old = previous;
    m_bitmap = std::move(bitmap); // the previous picture is no longer selected
    m_width = width;
    m_height = height;
    return m_dc.get();
    KMETHOD_END
}

void CKBackBuffer::CopyTo(HDC target, int x, int y) const
{
    if (m_dc)
        ::BitBlt(target, x, y, m_width, m_height, m_dc.get(), 0, 0, SRCCOPY);
}

void CKBackBuffer::PaintWindow(HWND window, const std::function<void(HDC, const RECT&)>& draw)
{
    KPaintDC paint(window);
    RECT rc;
    ::GetClientRect(window, &rc);
    HDC dc = Prepare(rc.right, rc.bottom, paint.get());
    CKWindowServices::PaintParentBackground(window, dc);
    draw(dc, rc);
    CopyTo(paint.get());
}
