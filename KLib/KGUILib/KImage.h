#pragma once
#include "KGdiHandle.h"
#include <cstdint>
#include <string>
#include <windows.h>

// A 32-bit top-down picture with alpha, kept in a DIB section so that it can be alpha-blended.
class CKImage
{
public:
    CKImage() = default;
    CKImage(const CKImage&) = delete;
    CKImage& operator=(const CKImage&) = delete;

    // Replaces any previous picture; a file that cannot be read or decoded raises with its path.
    void Load(const std::wstring& path);
    // An empty (transparent black) picture of the size.
    void Create(int width, int height, int bitsPerPixel = 32);
    // Each colour channel becomes channel * alpha / 255, rounded down; sets the transparency flag.
    void Premultiply();
    void Clear();
    // For pixels written premultiplied already (blends of premultiplied pictures).
    void SetPremultiplied(bool hasTransparency)
    {
        m_premultiplied = true;
        m_transparent = hasTransparency;
    }
    // A copy of another picture's pixels.
    void CopyFrom(const CKImage& other);

    // Alpha-blends src of the picture into dest; premultiplied uses the per-pixel alpha.
    void Draw(HDC dc, const RECT& dest, const RECT& src, BYTE alpha = 255, bool premultiplied = true) const;
    void Draw(HDC dc, int x, int y) const;

    bool IsEmpty() const { return !m_bitmap; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetPitch() const { return m_width * 4; }
    int GetBPP() const { return m_bpp; }
    bool HasTransparency() const { return m_transparent; }
    bool IsPremultiplied() const { return m_premultiplied; }
    uint8_t* GetBits() const { return m_bits; }
    // The pixel as 0xAARRGGBB; 0 outside the picture.
    uint32_t GetPixel(int x, int y) const;
    HBITMAP GetHBITMAP() const { return m_bitmap.get(); }
    const std::wstring& GetPath() const { return m_path; }

private:
    KBitmapHandle m_bitmap;
    uint8_t* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_bpp = 0;
    bool m_transparent = false;
    bool m_premultiplied = false;
    std::wstring m_path;
};
