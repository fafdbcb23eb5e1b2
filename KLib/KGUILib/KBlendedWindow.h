#pragma once
#include "KGdiHandle.h"
#include <cstdint>
#include <functional>
#include <vector>
#include <windows.h>

// A layered, click-through window drawn with per-pixel alpha from a 32-bit premultiplied picture.
class CKBlendedWindow
{
public:
    using Painter = std::function<void(HDC dc, const RECT& rect)>;

    CKBlendedWindow() = default;
    CKBlendedWindow(const CKBlendedWindow&) = delete;
    CKBlendedWindow& operator=(const CKBlendedWindow&) = delete;

    bool Create();
    void Destroy() { m_hwnd.reset(); }
    HWND GetHwnd() const { return m_hwnd.get(); }
    // Paints into a 32-bit bitmap of the window's size and hands it to the layered-window update.
    bool UpdateWindow(const Painter& painter);
    // The pixels (premultiplied BGRA, top-down) of the last update.
    const std::vector<uint32_t>& GetLastPixels() const { return m_lastPixels; }
    SIZE GetLastSize() const { return m_lastSize; }

private:
    KWindowHandle m_hwnd;
    std::vector<uint32_t> m_lastPixels;
    SIZE m_lastSize{0, 0};
};
