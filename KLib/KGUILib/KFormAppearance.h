#pragma once
#include "KGdiHandle.h"
#include "KImage.h"
#include <map>
#include <memory>
#include <string>
#include <windows.h>

// A key -> colour list whose misses may fall back to another set (a form's sets to the general one).
class CKColorSet
{
public:
    void Set(int key, COLORREF color) { m_values[key] = color; }
    // Looks here, then in the fallback when asked.
    bool Find(int key, COLORREF& color, bool withFallback = false) const;
    bool Has(int key) const { return m_values.count(key) != 0; }
    size_t Size() const { return m_values.size(); }
    void SetFallback(const CKColorSet* fallback) { m_fallback = fallback; }
    const CKColorSet* GetFallback() const { return m_fallback; }

private:
    std::map<int, COLORREF> m_values;
    const CKColorSet* m_fallback = nullptr;
};

// Brushes by colour class code; a replaced brush is deleted.
class CKBrushSet
{
public:
    void Set(int key, COLORREF color);
    HBRUSH Find(int key, bool withFallback = false) const;
    size_t Size() const { return m_brushes.size(); }
    void SetFallback(const CKBrushSet* fallback) { m_fallback = fallback; }

private:
    std::map<int, KBrushHandle> m_brushes;
    const CKBrushSet* m_fallback = nullptr;
};

// A colour with a set flag.
struct CKOptionalColor
{
    COLORREF value = 0;
    bool set = false;
    void Set(COLORREF c)
    {
        value = c;
        set = true;
    }
};

// The appearance of one skin form ("general" for the record of the appearance object itself).
class CKFormAppearance
{
public:
    enum BackgroundKind
    {
        BackgroundNone,
        BackgroundColor,
        BackgroundImage,
        BackgroundStretchedImage,
    };

    std::wstring formId;
    CKOptionalColor generalColor;
    HFONT captionFont = nullptr; // owned by the skin's font table or the appearance
    CKOptionalColor captionColor;
    BackgroundKind backgroundKind = BackgroundNone;
    COLORREF backgroundColor = 0;
    std::shared_ptr<CKImage> backgroundImage;

    CKColorSet classColors;        // colour class code -> colour
    CKBrushSet classBrushes;       // colour class code -> brush
    CKColorSet classStateColors;   // state 1..7 -> colour
    CKColorSet controlColors;      // control id -> colour
    CKColorSet controlStateColors; // control id * 65536 + state -> colour
    CKColorSet controlSelColors;
    CKColorSet controlSelTextColors;
    CKOptionalColor listSelColor, listSelTextColor, comboSelColor, comboSelTextColor;

    bool HasBackground() const { return backgroundKind != BackgroundNone; }
    // Links every set of this record to the same set of the general record.
    void LinkTo(const CKFormAppearance& general);
};
