#include "KProgramTitleView.h"
#include "KMethodGuard.h"
#include "KStaticTextCtrl.h"
#include "KProgramTitleViewIds.h"

CProgramTitleView::CProgramTitleView(Context& context, std::wstring text, bool columnTitles)
    : CViewBase(context, IDD_PROGRAM_TITLE_VIEW,
                CNameMap(L"program-title-view", {{IDC_PROGRAM_TITLE_TEXT, L"title"},
                                                 {IDC_PROGRAM_TITLE_STATUS, L"title-status"},
                                                 {IDC_PROGRAM_TITLE_LANG, L"title-lang"}})),
      m_text(std::move(text)), m_columnTitles(columnTitles)
{
}

BOOL CProgramTitleView::OnInitDialog()
{
    KMETHOD_BEGIN(L"CProgramTitleView::OnInitDialog")
    for (int id : {IDC_PROGRAM_TITLE_TEXT, IDC_PROGRAM_TITLE_STATUS, IDC_PROGRAM_TITLE_LANG})
        Subclass<CPVStaticTextCtrl>(id);
    CViewBase::OnInitDialog();
    SetItemText(IDC_PROGRAM_TITLE_TEXT, m_text);
    // The dialog template holds the two column titles for either kind of row, so a row without
    // them hides them here.
    if (!m_columnTitles)
    {
        ::ShowWindow(GetItem(IDC_PROGRAM_TITLE_STATUS), SW_HIDE);
        ::ShowWindow(GetItem(IDC_PROGRAM_TITLE_LANG), SW_HIDE);
    }
    return TRUE;
    KMETHOD_END
}
