#pragma once
// Helpers of the toolkit suites: pictures written as PNG files, and memory contexts whose pixels
// the tests read back.
#include "KTestErrors.h"
#include "KGdiHandle.h"
#include <cstdint>
#include <functional>
#include <string>
#include <windows.h>

namespace ktest
{
// Writes a 32-bit PNG whose pixels (0xAARRGGBB) come from pixel(x, y).
void WritePng(const std::wstring& path, int width, int height,
              const std::function<uint32_t(int, int)>& pixel);
inline void WriteSolidPng(const std::wstring& path, int width, int height, uint32_t argb)
{
    WritePng(path, width, height, [argb](int, int) { return argb; });
}

// A 32-bit top-down memory context filled with one colour.
class PixelCanvas
{
public:
    PixelCanvas(int width, int height, uint32_t fill = 0xFF000000);
    HDC dc() const { return m_dc.get(); }
    // 0x00RRGGBB (alpha left out: blending leaves it to the driver).
    uint32_t rgb(int x, int y) const;
    int width() const { return m_width; }

private:
    KBitmapHandle m_bitmap; // released after the context that holds it
    KMemDC m_dc;
    uint32_t* m_bits = nullptr;
    int m_width, m_height;
    HGDIOBJ m_old = nullptr;
};
} // namespace ktest
