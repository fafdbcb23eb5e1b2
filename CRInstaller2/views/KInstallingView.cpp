#include "KInstallingView.h"
#include "KMethodGuard.h"
#include "KProgramRow.h"
#include "KProgramStatusView.h"
#include "KStaticTextCtrl.h"
#include "KWizardFlow.h"
#include "KWizardWindow.h"
#include "KInstallingViewIds.h"

CInstallingView::CInstallingView(Context& context, bool uninstall)
    : CProgramListHost(context, IDD_INSTALLING_VIEW,
                       CNameMap(L"installing-view", {{IDC_INSTALLING_TITLE, L"title-installing"},
                                                     {IDC_INSTALLING_APP, L"title-app"},
                                                     {IDC_INSTALLING_STATUS, L"title-status"},
                                                     {IDC_INSTALLING_LANG, L"title-lang"}})),
      m_uninstall(uninstall)
{
}

// Releases the inherited list while this class is still whole; in the base destructor its
// overrides could no longer be reached.
CInstallingView::~CInstallingView()
{
    KLOGGED_BEGIN(L"CInstallingView::~CInstallingView")
    m_list.reset();
    KLOGGED_END
}

BOOL CInstallingView::OnInitDialog()
{
    KMETHOD_BEGIN(L"CInstallingView::OnInitDialog")
    for (int id : {IDC_INSTALLING_TITLE, IDC_INSTALLING_APP, IDC_INSTALLING_STATUS})
        Subclass<CKStaticTextCtrl>(id);
    CViewBase::OnInitDialog();
    SetItemText(IDC_INSTALLING_TITLE,
                GetString(m_uninstall ? L"ids-uninstalling-title" : L"ids-installing-title"));
    CreateList(false, m_uninstall);
    return TRUE;
    KMETHOD_END
}

std::unique_ptr<CProgramViewBase> CInstallingView::PLC_CreateView(int position, CKProgramVersionSet*)
{
    KMETHOD_BEGIN(L"CInstallingView::PLC_CreateView")
    CWizardFlow* flow = GetContext().flow;
    CProgramRow* row = flow ? flow->GetProgramView(position) : nullptr;
    if (!row || !row->GetConfig() || !row->GetInstallStatus())
        return nullptr;
    row->GetConfig()->SetSetupLanguage(row->GetSelectedLanguage());
    return std::make_unique<CProgramStatusView>(GetContext(), *row->GetConfig(), *row->GetInstallStatus(),
                                                m_uninstall);
    KMETHOD_END
}

// Does nothing before OnInitDialog has created the list. The window is sized before the rows are
// created anew and positioned.
void CInstallingView::Refresh()
{
    KMETHOD_BEGIN(L"CInstallingView::Refresh")
    if (!m_list)
        return;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const int top = SeparatorBottom();
    ::SetWindowPos(m_list->GetHwnd(), nullptr, 0, top, client.right, client.bottom - top, SWP_NOZORDER);
    CWizardFlow* flow = GetContext().flow;
    // Without a wizard flow an empty run list is passed, so no program is requested.
    m_list->ReCreateProgramViews(flow ? flow->GetRunList() : std::vector<int>());
    m_list->ApplyPosition(true);
    ::ShowWindow(m_list->GetHwnd(), SW_SHOW);
    KMETHOD_END
}

CProgramStatusView* CInstallingView::GetRow(int index) const
{
    return m_list ? dynamic_cast<CProgramStatusView*>(m_list->GetPV(index)) : nullptr;
}

// The item is an index of the installer and not of the list, so it is translated into a
// configuration, which ShowRunningProgram then looks for.
void CInstallingView::OnInstallStarted(int item)
{
    KMETHOD_BEGIN(L"CInstallingView::OnInstallStarted")
    CWizardFlow* flow = GetContext().flow;
    if (flow)
        ShowRunningProgram(flow->GetInstaller().GetProgramConfig(item));
    KMETHOD_END
}

// Finds the row by the address of its configuration and scrolls to the first match. A null
// program, or one without a row, leaves the list where it is.
void CInstallingView::ShowRunningProgram(const CKProgramConfig* program)
{
    KMETHOD_BEGIN(L"CInstallingView::ShowRunningProgram")
    if (!m_list || !program)
        return;
    for (int i = 0; i < m_list->GetCount(); ++i)
        if (m_list->GetPV(i)->GetCurrentConfig() == program)
        {
            m_list->ScrollIndToShow(i);
            return;
        }
    KMETHOD_END
}

// Only the title changes; the rows stay and keep showing the status of their programs.
void CInstallingView::ShowFinishedState()
{
    KMETHOD_BEGIN(L"CInstallingView::ShowFinishedState")
    SetItemText(IDC_INSTALLING_TITLE, GetString(m_uninstall ? L"ids-uninst-complete" : L"ids-inst-complete"));
    KMETHOD_END
}
