#pragma once
#include "KSubclassWnd.h"
#include <windows.h>

// A group box drawn over its parent's background: a one-pixel frame and its title in the skin's colours.
class CKGroupBox : public CKSubclassWnd
{
public:
    void SetColors(COLORREF text, COLORREF frame)
    {
        m_text = text;
        m_frame = frame;
    }
    void Draw(HDC dc, const RECT& rect);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

private:
    COLORREF m_text = 0x333333;
    COLORREF m_frame = 0x7C7F7E;
};
