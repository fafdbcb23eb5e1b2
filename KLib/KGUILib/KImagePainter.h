#pragma once
#include <vector>
#include <windows.h>

class CKImage;

// Draws a picture into a rectangle: 0 unscaled at the top-left (clipped), 1 stretched, 2 three
// horizontal slices, 3 three vertical slices, 4 nine slices without the centre, 5 nine slices,
// 6 unscaled and centred (clipped). The slice fraction sizes the fixed slices.
class CKImagePainter
{
public:
    struct Piece
    {
        RECT dest;
        RECT src;
    };

    int m_mode = 0;
    double m_fraction = 0.25;

    void PaintImage(HDC dc, const RECT& rect, const CKImage& image) const;
    static void PaintImage(HDC dc, const RECT& rect, const CKImage& image, int mode, double fraction);
    // The picture pixel drawn at point (in the rectangle's coordinates); false where none was drawn.
    bool CoordScreenToImage(const RECT& rect, const CKImage& image, POINT point, POINT& pixel) const;
    static bool CoordScreenToImage(const RECT& rect, const CKImage& image, POINT point, POINT& pixel,
                                   int mode, double fraction);

    // The source and destination rectangles of a mode, in drawing order.
    static std::vector<Piece> Layout(const RECT& rect, int width, int height, int mode, double fraction);
};
