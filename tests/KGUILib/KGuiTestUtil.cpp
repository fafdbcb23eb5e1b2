/*
 * Encodes test pictures as PNG through GDI+, and backs a memory context with a bitmap whose pixels
 * can be read directly. PixelCanvas fills those pixels before anything draws, and rgb flushes
 * GDI's pending calls before it reads one.
 */
#include "KGuiTestUtil.h"
#include "KGdiPlus.h"
#include "KWindowServices.h"
#include <gdiplus.h>
#include <stdexcept>

namespace ktest
{
void WritePng(const std::wstring& path, int width, int height, const std::function<uint32_t(int, int)>& pixel)
{
    CKGdiPlus::EnsureStarted();
    Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetPixel(x, y, Gdiplus::Color(pixel(x, y)));
    // The PNG encoder of GDI+.
    const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    if (bitmap.Save(path.c_str(), &png, nullptr) != Gdiplus::Ok)
        throw std::runtime_error("PNG not written");
}

PixelCanvas::PixelCanvas(int width, int height, uint32_t fill) : m_width(width), m_height(height)
{
    void* bits = nullptr;
    m_bitmap = CKWindowServices::CreateDibSection(width, height, &bits);
    m_bits = static_cast<uint32_t*>(bits);
    for (int i = 0; i < width * height; ++i)
        m_bits[i] = fill;
    m_dc.reset(::CreateCompatibleDC(nullptr));
    // From here on, drawing into the context lands in m_bits.
    m_old = ::SelectObject(m_dc.get(), m_bitmap.get());
}

uint32_t PixelCanvas::rgb(int x, int y) const
{
    ::GdiFlush();
    // Rows have no padding at four bytes a pixel: on a canvas 40 wide, (5, 2) is index 85.
    return m_bits[y * m_width + x] & 0xFFFFFF;
}
} // namespace ktest
