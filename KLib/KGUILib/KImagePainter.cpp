/*
 * Turns a drawing mode into pairs of destination and source rectangles, and uses that list both to
 * paint and to map a point back to a picture pixel. Layout does the geometry, PaintImage draws its
 * pieces in order and CoordScreenToImage searches them, so a change to Layout reaches both. The
 * non-static overloads pass the object's own mode and fraction to the static ones.
 */
#include "KImagePainter.h"
#include "KImage.h"
#include "KMethodGuard.h"
#include <algorithm>
#include <cmath>

namespace
{
int Round(double v)
{
    // Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2.
    return int(std::floor(v + 0.5));
}

void Add(std::vector<CKImagePainter::Piece>& out, int dl, int dt, int dw, int dh, int sl, int st, int sw,
         int sh)
{
    // Pieces without area are dropped, such as the middle one when the two ends already fill the
    // rectangle.
    if (dw > 0 && dh > 0 && sw > 0 && sh > 0)
        out.push_back({RECT{dl, dt, dl + dw, dt + dh}, RECT{sl, st, sl + sw, st + sh}});
}

// An unscaled piece cut to the rectangle, source cut alike.
void AddClipped(std::vector<CKImagePainter::Piece>& out, const RECT& rect, int x, int y, int w, int h)
{
    const int l = std::max<int>(x, rect.left), t = std::max<int>(y, rect.top);
    const int r = std::min<int>(x + w, rect.right), b = std::min<int>(y + h, rect.bottom);
    // The source starts as far in as the destination was cut: a picture 100 wide centred in a
    // rectangle from 0 to 60 has x = -20, so source columns 20 to 79 are drawn.
    Add(out, l, t, r - l, b - t, l - x, t - y, r - l, b - t);
}
} // namespace

std::vector<CKImagePainter::Piece> CKImagePainter::Layout(const RECT& rc, int w, int h, int mode,
                                                          double fraction)
{
    KMETHOD_BEGIN(L"CKImagePainter::Layout")
    std::vector<Piece> out;
    const int rw = rc.right - rc.left, rh = rc.bottom - rc.top;
    if (w <= 0 || h <= 0 || rw <= 0 || rh <= 0)
        return out;
    switch (mode)
    {
    case 1:
        Add(out, rc.left, rc.top, rw, rh, 0, 0, w, h);
        break;
    case 2: {
        // The limit of w / 2 keeps the two ends from sharing source pixels: w = 5 at 0.5 rounds to
        // 3 but is held at 2, leaving a middle of 1. Only the middle stretches, and the picture
        // keeps its own height.
        const int s = std::min(Round(fraction * w), w / 2), top = rc.top + (rh - h) / 2;
        Add(out, rc.left, top, s, h, 0, 0, s, h);
        Add(out, rc.left + s, top, rw - 2 * s, h, s, 0, w - 2 * s, h);
        Add(out, rc.right - s, top, s, h, w - s, 0, s, h);
        break;
    }
    case 3: {
        const int s = std::min(Round(fraction * h), h / 2), left = rc.left + (rw - w) / 2;
        Add(out, left, rc.top, w, s, 0, 0, w, s);
        Add(out, left, rc.top + s, w, rh - 2 * s, 0, s, w, h - 2 * s);
        Add(out, left, rc.bottom - s, w, s, 0, h - s, w, s);
        break;
    }
    case 4:
    case 5: {
        const int cw = std::min(Round(fraction * w), w / 2), ch = std::min(Round(fraction * h), h / 2);
        // Corners keep their size, edges stretch along one axis and the centre along both. A 40 x
        // 40 picture at 0.25 has corners of 10; in a 100 x 60 rectangle its 20 x 20 centre becomes
        // 80 x 40.
        const int mw = rw - 2 * cw, mh = rh - 2 * ch, sw = w - 2 * cw, sh = h - 2 * ch;
        Add(out, rc.left, rc.top, cw, ch, 0, 0, cw, ch);
        Add(out, rc.left + cw, rc.top, mw, ch, cw, 0, sw, ch);
        Add(out, rc.right - cw, rc.top, cw, ch, w - cw, 0, cw, ch);
        Add(out, rc.left, rc.top + ch, cw, mh, 0, ch, cw, sh);
        // Mode 4 leaves the centre undrawn, so CoordScreenToImage finds no piece there and returns
        // false.
        if (mode == 5)
            Add(out, rc.left + cw, rc.top + ch, mw, mh, cw, ch, sw, sh);
        Add(out, rc.right - cw, rc.top + ch, cw, mh, w - cw, ch, cw, sh);
        Add(out, rc.left, rc.bottom - ch, cw, ch, 0, h - ch, cw, ch);
        Add(out, rc.left + cw, rc.bottom - ch, mw, ch, cw, h - ch, sw, ch);
        Add(out, rc.right - cw, rc.bottom - ch, cw, ch, w - cw, h - ch, cw, ch);
        break;
    }
    case 6:
        AddClipped(out, rc, rc.left + (rw - w) / 2, rc.top + (rh - h) / 2, w, h);
        break;
    default:
        AddClipped(out, rc, rc.left, rc.top, w, h);
        break;
    }
    return out;
    KMETHOD_END
}

void CKImagePainter::PaintImage(HDC dc, const RECT& rect, const CKImage& image) const
{
    PaintImage(dc, rect, image, m_mode, m_fraction);
}

void CKImagePainter::PaintImage(HDC dc, const RECT& rect, const CKImage& image, int mode, double fraction)
{
    KMETHOD_BEGIN(L"CKImagePainter::PaintImage")
    if (image.IsEmpty())
        return;
    for (const Piece& p : Layout(rect, image.GetWidth(), image.GetHeight(), mode, fraction))
        image.Draw(dc, p.dest, p.src, 255, true);
    KMETHOD_END
}

bool CKImagePainter::CoordScreenToImage(const RECT& rect, const CKImage& image, POINT point,
                                        POINT& pixel) const
{
    return CoordScreenToImage(rect, image, point, pixel, m_mode, m_fraction);
}

bool CKImagePainter::CoordScreenToImage(const RECT& rect, const CKImage& image, POINT pt, POINT& pixel,
                                        int mode, double fraction)
{
    KMETHOD_BEGIN(L"CKImagePainter::CoordScreenToImage")
    for (const Piece& p : Layout(rect, image.GetWidth(), image.GetHeight(), mode, fraction))
    {
        if (!::PtInRect(&p.dest, pt))
            continue;
        const int dw = p.dest.right - p.dest.left, dh = p.dest.bottom - p.dest.top;
        const int sw = p.src.right - p.src.left, sh = p.src.bottom - p.src.top;
        // PtInRect leaves out the right and bottom edges, so the offset stays below dw and the
        // result inside the source: offset 299 in a piece 300 wide with 100 source pixels gives
        // 99. The 64-bit product cannot overflow before the division.
        pixel.x = p.src.left + int((int64_t(pt.x - p.dest.left) * sw) / dw);
        pixel.y = p.src.top + int((int64_t(pt.y - p.dest.top) * sh) / dh);
        return true;
    }
    return false;
    KMETHOD_END
}
