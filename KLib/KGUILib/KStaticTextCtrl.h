#pragma once
#include "KSubclassWnd.h"
#include <windows.h>

// A static text drawn transparently over its parent's background in its own colour (or the colour
// its dialog gives), with the alignment of its style plus extra draw flags.
class CKStaticTextCtrl : public CKSubclassWnd
{
public:
    void SetTextColor(COLORREF color)
    {
        m_color = color;
        m_hasColor = true;
    }
    void ClearTextColor() { m_hasColor = false; }
    void SetDrawFlags(UINT flags) { m_extraFlags = flags; }
    // Draws the text (not the background) into dc.
    void DrawText(HDC dc, const RECT& rect);
    // The draw flags for a static style.
    static UINT FormatFromStyle(DWORD style, DWORD exStyle);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
    virtual UINT DefaultFlags() const { return 0; }
    void OnPaint();

    COLORREF m_color = 0;
    bool m_hasColor = false;
    UINT m_extraFlags = 0;
};

// The row variant: long texts end in an ellipsis instead of being cut.
class CPVStaticTextCtrl : public CKStaticTextCtrl
{
protected:
    UINT DefaultFlags() const override { return DT_END_ELLIPSIS; }
};
