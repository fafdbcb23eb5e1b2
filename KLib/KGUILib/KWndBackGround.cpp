#include "KWndBackGround.h"
#include "KMethodGuard.h"
#include "KWindowServices.h"
#include <cstdint>
#include <vector>

namespace
{
// The source pixel of each target pixel of a nearest-neighbour enlargement: the one under the
// target pixel's centre, as the platform's COLORONCOLOR stretch takes it.
std::vector<int> NearestSources(int from, int to)
{
    std::vector<int> sources(static_cast<size_t>(to));
    for (int i = 0; i < to; ++i)
        sources[size_t(i)] = int((2 * int64_t(i) + 1) * from / (2 * int64_t(to)));
    return sources;
}

// The picture enlarged to size, or null when it would shrink (that takes the
// platform's stretch). A window's background is enlarged at each size change, and the platform's
// generic stretch takes several times as long.
KBitmapHandle EnlargePicture(HBITMAP picture, const uint32_t* topDown, SIZE size)
{
    BITMAP bm{};
    if (!GetObjectW(picture, sizeof(bm), &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0 ||
        size.cx < bm.bmWidth || size.cy < bm.bmHeight)
        return KBitmapHandle();
    const int width = bm.bmWidth, height = bm.bmHeight;
    // The picture's pixels top-down: its own section's when the caller gave them (a section does
    // not tell its row order), else a copy.
    const uint32_t* pixels = topDown;
    std::vector<uint32_t> source;
    if (pixels)
        GdiFlush(); // drawing queued into the section lands first
    else
    {
        source.resize(size_t(width) * size_t(height));
        BITMAPINFO request = CKWindowServices::TopDownInfo(width, height);
        KWindowDC screen(nullptr);
        if (GetDIBits(screen.get(), picture, 0, UINT(height), source.data(), &request, DIB_RGB_COLORS) !=
            height)
            return KBitmapHandle();
        pixels = source.data();
    }
    void* bits = nullptr;
    KBitmapHandle target = CKWindowServices::CreateDibSection(size.cx, size.cy, &bits);
    auto* targetBits = static_cast<uint32_t*>(bits);
    const std::vector<int> columns = NearestSources(width, size.cx), rows = NearestSources(height, size.cy);
    for (int y = 0; y < size.cy; ++y)
    {
        const uint32_t* from = pixels + size_t(rows[size_t(y)]) * size_t(width);
        uint32_t* to = targetBits + size_t(y) * size_t(size.cx);
        for (int x = 0; x < size.cx; ++x)
            to[x] = from[columns[size_t(x)]];
    }
    return target;
}
} // namespace

void CKWndBackGround::Attach(HWND hwnd, CClient* client)
{
    m_hwnd = hwnd;
    m_client = client;
    Invalidate();
}

void CKWndBackGround::SetMode(int mode)
{
    m_mode = mode;
    Invalidate();
}

void CKWndBackGround::SetColor(COLORREF color)
{
    m_color = color;
    Invalidate();
}

void CKWndBackGround::SetPicture(HBITMAP picture, const uint32_t* topDownPixels)
{
    m_picture = picture;
    m_pixels = topDownPixels;
    Invalidate();
}

void CKWndBackGround::Invalidate()
{
    m_brush.reset();
    m_rendered.reset();
    m_brushSize = {-1, -1};
}

HBRUSH CKWndBackGround::GetBrush()
{
    KMETHOD_BEGIN(L"CKWndBackGround::GetBrush")
    RECT rc{};
    if (m_hwnd)
        GetClientRect(m_hwnd, &rc);
    const SIZE size{rc.right - rc.left, rc.bottom - rc.top};
    const bool sized = m_mode == ModeStretched || m_mode == ModeClientPainted;
    if (m_brush && (!sized || (size.cx == m_brushSize.cx && size.cy == m_brushSize.cy)))
        return m_brush.get();
    Invalidate();
    ++m_renders;
    if ((m_mode == ModeTiled && m_picture))
        m_brush.reset(CreatePatternBrush(m_picture));
    else if (sized && size.cx > 0 && size.cy > 0 &&
             (m_mode == ModeClientPainted ? m_client != nullptr : m_picture != nullptr))
    {
        if (m_mode == ModeStretched)
            m_rendered = EnlargePicture(m_picture, m_pixels, size);
        if (!m_rendered)
        {
            KWindowDC screen(m_hwnd);
            KMemDC dc(CreateCompatibleDC(screen.get()));
            m_rendered.reset(CreateCompatibleBitmap(screen.get(), size.cx, size.cy));
            if (!dc || !m_rendered)
                throw K_SYSTEM_ERROR();
            {
                KSelectObject select(dc.get(), m_rendered.get());
                if (m_mode == ModeClientPainted)
                    m_client->WBG_Paint(dc.get(), rc);
                else
                {
                    BITMAP bm{};
                    GetObjectW(m_picture, sizeof(bm), &bm);
                    KMemDC src(CreateCompatibleDC(screen.get()));
                    KSelectObject selectSrc(src.get(), m_picture);
                    SetStretchBltMode(dc.get(), COLORONCOLOR);
                    StretchBlt(dc.get(), 0, 0, size.cx, size.cy, src.get(), 0, 0, bm.bmWidth, bm.bmHeight,
                               SRCCOPY);
                }
            }
        }
        m_brush.reset(CreatePatternBrush(m_rendered.get()));
    }
    else
        m_brush.reset(CreateSolidBrush(m_color));
    m_brushSize = size;
    return m_brush.get();
    KMETHOD_END
}

COLORREF CKWndBackGround::TextColorFor(HWND control, UINT message) const
{
    auto w = m_byWindow.find(control);
    if (w != m_byWindow.end())
        return w->second;
    auto i = m_byId.find(GetDlgCtrlID(control));
    if (i != m_byId.end())
        return i->second;
    auto m = m_byMessage.find(message);
    if (m != m_byMessage.end())
        return m->second;
    return m_defaultText;
}

HBRUSH CKWndBackGround::OnCtlColor(UINT message, HDC dc, HWND control)
{
    KMETHOD_BEGIN(L"CKWndBackGround::OnCtlColor")
    SetTextColor(dc, TextColorFor(control, message));
    if (message != WM_CTLCOLOREDIT)
        SetBkMode(dc, TRANSPARENT);
    if (m_noBkWindows.count(control) || m_noBkIds.count(GetDlgCtrlID(control)))
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    // The picture continues under the control: the brush starts at the window's origin.
    POINT origin{0, 0};
    MapWindowPoints(control, m_hwnd, &origin, 1);
    SetBrushOrgEx(dc, -origin.x, -origin.y, nullptr);
    return GetBrush();
    KMETHOD_END
}

void CKWndBackGround::Erase(HDC dc)
{
    KMETHOD_BEGIN(L"CKWndBackGround::Erase")
    RECT rc{};
    GetClientRect(m_hwnd, &rc);
    // The brush origin is in device units: a child that has its parent paint under it moves the
    // viewport, and the picture must move with it to continue seamlessly under the child.
    POINT viewport{};
    GetViewportOrgEx(dc, &viewport);
    SetBrushOrgEx(dc, viewport.x, viewport.y, nullptr);
    FillRect(dc, &rc, GetBrush());
    KMETHOD_END
}

bool CKWndBackGround::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    KMETHOD_BEGIN(L"CKWndBackGround::ProcessMessage")
    if (!m_hwnd)
        return false;
    switch (message)
    {
    case WM_ERASEBKGND:
        Erase(reinterpret_cast<HDC>(wParam));
        result = 1;
        return true;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        result = reinterpret_cast<LRESULT>(
            OnCtlColor(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
        return true;
    default:
        return false;
    }
    KMETHOD_END
}
