#pragma once
#include "KSubclassWnd.h"
#include <windows.h>

class CKImage;

// Owner-drawn rows of a list box or combo box in the skin's colours.
class CKOwnerDrawItems
{
public:
    COLORREF m_itemBkColor = 0x808080;
    COLORREF m_selTextColor = 0xFFFFFF;
    COLORREF m_textColor = 0x333333;
    HBRUSH m_listBrush = nullptr; // the dialog's list colour; white when none
    const CKImage* m_selection = nullptr;
    int m_leftInset = 0;
    int m_rightInset = 0;

    // One item: text from the control (list or combo), selection fill or picture, insets, alignment.
    void DrawItem(HWND control, const DRAWITEMSTRUCT& item, bool combo) const;
};

class CKListBox : public CKSubclassWnd, public CKOwnerDrawItems
{
public:
    bool OnReflectedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
};
