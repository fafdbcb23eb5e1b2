#include "KProgramTitleView.h"
#include "KMethodGuard.h"
#include "KStaticTextCtrl.h"

CProgramTitleView::CProgramTitleView(std::wstring text, bool columnTitles)
    : CViewBase(220, CNameMap(L"program-title-view",
                              {{1037, L"title"}, {1010, L"title-status"}, {1012, L"title-lang"}})),
      m_text(std::move(text)), m_columnTitles(columnTitles)
{
}

BOOL CProgramTitleView::OnInitDialog()
{
    KMETHOD_BEGIN(L"CProgramTitleView::OnInitDialog")
    for (int id : {1037, 1010, 1012})
        Subclass<CPVStaticTextCtrl>(id);
    CViewBase::OnInitDialog();
    SetItemText(1037, m_text);
    if (!m_columnTitles)
    {
        ::ShowWindow(GetItem(1010), SW_HIDE);
        ::ShowWindow(GetItem(1012), SW_HIDE);
    }
    return TRUE;
    KMETHOD_END
}
