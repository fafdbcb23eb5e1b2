/*
 * Paints one row of a list or combo box in layers: background, then selection, then text.
 * CKListBox receives WM_DRAWITEM through OnReflectedMessage and passes it to DrawItem, which asks
 * the control itself for the row's text. The combo flag only chooses between the CB_ and LB_
 * messages, so both kinds of control share the drawing.
 */
#include "KListBox.h"
#include "KGdiHandle.h"
#include "KImage.h"
#include "KMethodGuard.h"
#include <algorithm>
#include <string>

void CKOwnerDrawItems::DrawItem(HWND control, const DRAWITEMSTRUCT& item, bool combo) const
{
    KMETHOD_BEGIN(L"CKOwnerDrawItems::DrawItem")
    HDC dc = item.hDC;
    RECT rc = item.rcItem;
    ::InflateRect(&rc, -1, -1);
    ::FillRect(dc, &rc, m_listBrush ? m_listBrush : static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    if (selected)
    {
        if (m_selection && !m_selection->IsEmpty())
        {
            // Unscaled at the item's origin, cut to the item.
            const int w = std::min<int>(m_selection->GetWidth(), rc.right - rc.left);
            const int h = std::min<int>(m_selection->GetHeight(), rc.bottom - rc.top);
            m_selection->Draw(dc, RECT{rc.left, rc.top, rc.left + w, rc.top + h}, RECT{0, 0, w, h});
        }
        else
        {
            KBrushHandle fill(::CreateSolidBrush(m_itemBkColor));
            ::FillRect(dc, &rc, fill.get());
        }
    }
    // An item of -1 means there is no row, as in an empty list. The background is painted by now,
    // and there is no text to ask for.
    if (item.itemID == UINT(-1))
        return;
    const UINT lenMsg = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
    const UINT textMsg = combo ? CB_GETLBTEXT : LB_GETTEXT;
    const LRESULT length = ::SendMessageW(control, lenMsg, item.itemID, 0);
    if (length <= 0)
        return;
    // One more character than the length, because the control also writes the terminating null.
    std::wstring text(size_t(length) + 1, L'\0');
    const LRESULT got = ::SendMessageW(control, textMsg, item.itemID, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(got > 0 ? size_t(got) : 0);
    RECT textRect = {rc.left + m_leftInset + 1, rc.top, rc.right - m_rightInset, rc.bottom};
    // Right-aligned items in a mirrored context are drawn at its (mirrored) left, which is the
    // right on the screen.
    const bool mirrored = (::GetLayout(dc) & LAYOUT_RTL) != 0;
    // The second != works as an exclusive or: a mirrored context swaps the sides, so a row without
    // WS_EX_RIGHT gets DT_RIGHT there and appears at the left of the screen.
    const bool right = ((::GetWindowLongPtrW(control, GWL_EXSTYLE) & WS_EX_RIGHT) != 0) != mirrored;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, selected ? m_selTextColor : m_textColor);
    ::DrawTextW(dc, text.c_str(), -1, &textRect,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | (right ? DT_RIGHT : DT_LEFT));
    KMETHOD_END
}

bool CKListBox::OnReflectedMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result)
{
    if (message != WM_DRAWITEM)
        return false;
    DrawItem(GetHwnd(), *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), false);
    // TRUE tells the system that the row has been drawn.
    result = TRUE;
    return true;
}

LRESULT CKListBox::WindowProc(UINT, WPARAM, LPARAM, bool&)
{
    // The handled flag is left as the caller set it.
    return 0;
}
