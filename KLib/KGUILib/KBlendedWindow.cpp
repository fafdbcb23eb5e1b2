/*
 * Shows a picture with per-pixel transparency in a popup that takes neither mouse input nor
 * activation. Create makes the window once, at 1 by 1 pixel. UpdateWindow then reads the window's
 * current rectangle, lets the painter fill a bitmap of that size, keeps a copy of the pixels and
 * passes the bitmap to the system. The owner therefore sizes the window before updating it.
 */
#include "KBlendedWindow.h"
#include "KMethodGuard.h"
#include <cstring>

namespace
{
const wchar_t* const ClassName = L"KBlendedWindow";

LRESULT CALLBACK BlendedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (message == WM_NCHITTEST)
        return HTTRANSPARENT;
    if (message == WM_MOUSEACTIVATE)
        return MA_NOACTIVATE;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
} // namespace

bool CKBlendedWindow::Create()
{
    KMETHOD_BEGIN(L"CKBlendedWindow::Create")
    if (m_hwnd)
        return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = BlendedProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = ClassName;
    RegisterClassExW(&wc); // a second registration fails harmlessly
    m_hwnd.reset(CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                 ClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr));
    return bool(m_hwnd);
    KMETHOD_END
}

bool CKBlendedWindow::UpdateWindow(const Painter& painter)
{
    KMETHOD_BEGIN(L"CKBlendedWindow::UpdateWindow")
    if (!m_hwnd)
        return false;
    RECT rc{};
    GetWindowRect(m_hwnd.get(), &rc);
    const SIZE size{rc.right - rc.left, rc.bottom - rc.top};
    if (size.cx <= 0 || size.cy <= 0)
        return false;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = size.cx;
    // A negative height stores the rows from the top down, so the first pixel copied below is the
    // top left one.
    bi.bmiHeader.biHeight = -size.cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    KWindowDC screen(nullptr);
    KBitmapHandle bitmap(CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    KMemDC dc(CreateCompatibleDC(screen.get()));
    if (!bitmap || !dc)
        throw K_SYSTEM_ERROR();
    KSelectObject select(dc.get(), bitmap.get());
    // Zero is fully transparent, so whatever the painter leaves alone shows the windows behind.
    std::memset(bits, 0, size_t(size.cx) * size_t(size.cy) * 4);
    painter(dc.get(), RECT{0, 0, size.cx, size.cy});
    // GDI may still hold drawing calls in its batch; they must reach the bitmap before its memory
    // is read.
    GdiFlush();
    m_lastPixels.assign(static_cast<uint32_t*>(bits),
                        static_cast<uint32_t*>(bits) + size_t(size.cx) * size_t(size.cy));
    m_lastSize = size;
    POINT source{0, 0};
    POINT position{rc.left, rc.top};
    // The constant alpha of 255 leaves the picture's own alpha as the only transparency.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    return UpdateLayeredWindow(m_hwnd.get(), screen.get(), &position, const_cast<SIZE*>(&size), dc.get(),
                               &source, 0, &blend, ULW_ALPHA) != FALSE;
    KMETHOD_END
}
