#include "KLangListBox.h"
#include "KMainDlgIds.h"

int CLangListBox::Measure(HFONT font)
{
    if (m_itemHeight)
        return m_itemHeight;
    HDC dc = ::GetDC(GetHwnd());
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    SIZE size{};
    ::GetTextExtentPoint32W(dc, L"Xj", 2, &size);
    if (old)
        ::SelectObject(dc, old);
    ::ReleaseDC(GetHwnd(), dc);
    const int h = size.cy;
    // A text height of 16 gives 23.2, cut to 23 pixels per item, and insets of 8.
    m_itemHeight = int(h * 1.45);
    m_leftInset = m_rightInset = h / 2;
    return m_itemHeight;
}

bool CLangListBox::OnReflectedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_MEASUREITEM && m_itemHeight)
    {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = UINT(m_itemHeight);
        result = TRUE;
        return true;
    }
    return CKListBox::OnReflectedMessage(message, wParam, lParam, result);
}

LRESULT CLangListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    if (message == WM_LBUTTONDBLCLK)
    {
        // Acts as the first command button of the main dialog (Next).
        const LRESULT r = DefProc(message, wParam, lParam);
        if (HWND main = m_context ? m_context->mainWindow : nullptr)
            ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDC_MAIN_CMD1, BN_CLICKED), 0);
        handled = true;
        return r;
    }
    if (message == WM_VSCROLL)
    {
        handled = true;
        return DefProc(message, wParam, lParam);
    }
    return CKListBox::WindowProc(message, wParam, lParam, handled);
}
