#pragma once
#include "KGdiHandle.h"
#include <string>
#include <vector>
#include <windows.h>

// One font handle of the toolkit.
class CKFont
{
public:
    enum Style
    {
        Bold = 1,
        Italic = 2,
        Underline = 4,
        Draft = 8,
    };

    CKFont() = default;
    CKFont(const CKFont&) = delete;
    CKFont& operator=(const CKFont&) = delete;

    // Height -floor(pixels per inch * points / 72 + 0.5) for the context (96 without one).
    void CreatePt(double points, const std::wstring& face, HDC dc = nullptr, int style = 0);
    static int HeightFromPoints(double points, int pixelsPerInch);

    HFONT GetHandle() const { return m_font.get(); }
    bool IsValid() const { return m_font.valid(); }
    void Destroy() { m_font.reset(); }
    BYTE GetQuality() const { return m_quality; }
    void SetQuality(BYTE quality) { m_quality = quality; }

    // Registers each "FONTS" resource of the module (null: the program) privately for the process.
    // A missing or empty resource or a refused registration raises.
    static void LoadFontsFromExeResources(const std::vector<int>& ids, HMODULE module = nullptr);

private:
    KFontHandle m_font;
    BYTE m_quality = DEFAULT_QUALITY;
};
