/*
 * Answers the owner-draw messages reflected back to a combo box: CKComboBox passes the drawing of
 * an item to the shared DrawItem, and CPVComboBox also sets the row height before leaving other
 * messages to its base.
 */
#include "KComboBox.h"
#include "KGdiHandle.h"
#include "KMethodGuard.h"

bool CKComboBox::OnReflectedMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result)
{
    if (message != WM_DRAWITEM)
        return false;
    DrawItem(GetHwnd(), *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), true);
    result = TRUE;
    return true;
}

LRESULT CKComboBox::WindowProc(UINT, WPARAM, LPARAM, bool&)
{
    return 0;
}

bool CPVComboBox::OnReflectedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_MEASUREITEM)
    {
        KMETHOD_BEGIN(L"CPVComboBox::OnReflectedMessage")
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        KWindowDC dc(GetHwnd());
        KSelectObject font(dc.get(), reinterpret_cast<HFONT>(::SendMessageW(GetHwnd(), WM_GETFONT, 0, 0)));
        TEXTMETRICW tm{};
        ::GetTextMetricsW(dc.get(), &tm);
        // Two pixels are added to the font's height, so a font 16 pixels tall gives rows of 18.
        measure->itemHeight = UINT(tm.tmHeight + 2);
        result = TRUE;
        return true;
        KMETHOD_END
    }
    return CKComboBox::OnReflectedMessage(message, wParam, lParam, result);
}
