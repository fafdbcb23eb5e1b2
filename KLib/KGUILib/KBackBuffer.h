#pragma once
#include "KGdiHandle.h"
#include <functional>
#include <windows.h>

// A 32-bit memory picture to draw a control into before copying it to the screen in one piece.
class CKBackBuffer
{
public:
    CKBackBuffer() = default;
    CKBackBuffer(const CKBackBuffer&) = delete;
    CKBackBuffer& operator=(const CKBackBuffer&) = delete;
    ~CKBackBuffer();

    // Keeps the picture when the size did not change. The buffer takes the layout of like (a
    // mirrored window's context stays mirrored, so its text is not flipped on the copy).
    HDC Prepare(int width, int height, HDC like = nullptr);
    void CopyTo(HDC target, int x = 0, int y = 0) const;
    HDC dc() const { return m_dc.get(); }
    // Answers WM_PAINT of window: its parent's background, then draw, copied to the screen in one piece.
    void PaintWindow(HWND window, const std::function<void(HDC, const RECT&)>& draw);

private:
    KBitmapHandle m_bitmap;
    KMemDC m_dc;
    HGDIOBJ m_old = nullptr;
    int m_width = 0, m_height = 0;
};
