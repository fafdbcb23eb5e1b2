#include "KInstallSelectView.h"
#include "KMethodGuard.h"
#include "KProgCSuiteView.h"
#include "KProgramConfig.h"
#include "KProgramRow.h"
#include "KProgramSelection.h"
#include "KProgramView.h"
#include "KStaticTextCtrl.h"
#include "KWizardFlow.h"
#include "KInstallSelectViewIds.h"

CInstallSelectView::CInstallSelectView(Context& context, bool uninstall)
    : CProgramListHost(
          context, uninstall ? IDD_UNINSTALL_SELECT_VIEW : IDD_INSTALL_SELECT_VIEW,
          CNameMap(L"install-select-view", {{IDC_INSTALL_SELECT_TITLE, L"title-prog-select"},
                                            {IDC_UNINSTALL_SELECT_TITLE, L"title-prog-select-uninst"},
                                            {IDC_INSTALL_SELECT_VERSION_TITLE, L"title-version"}})),
      m_uninstall(uninstall)
{
}

// m_list is inherited and would otherwise outlive the members of this class. It is released first,
// while the header and the overrides of this class still exist.
CInstallSelectView::~CInstallSelectView()
{
    KLOGGED_BEGIN(L"CInstallSelectView::~CInstallSelectView")
    m_list.reset();
    m_header.reset();
    KLOGGED_END
}

BOOL CInstallSelectView::OnInitDialog()
{
    KMETHOD_BEGIN(L"CInstallSelectView::OnInitDialog")
    Subclass<CKStaticTextCtrl>(m_uninstall ? IDC_UNINSTALL_SELECT_TITLE : IDC_INSTALL_SELECT_TITLE);
    CViewBase::OnInitDialog();
    return TRUE;
    KMETHOD_END
}

// Matches the group by address. Null means that there is no wizard flow, no selection yet, or no
// row for this group.
CProgramRow* CInstallSelectView::FindRow(CKProgramVersionSet* group) const
{
    CWizardFlow* flow = GetContext().flow;
    CProgramSelection* selection = flow ? flow->GetSelection() : nullptr;
    if (!selection)
        return nullptr;
    for (size_t i = 0; i < selection->GetCount(); ++i)
        if (selection->GetRow(int(i))->GetGroup() == group)
            return selection->GetRow(int(i));
    return nullptr;
}

bool CInstallSelectView::PLC_ViewShouldBeShown(CKProgramVersionSet* group)
{
    return FindRow(group) != nullptr;
}

std::unique_ptr<CProgramViewBase> CInstallSelectView::PLC_CreateView(int, CKProgramVersionSet* group)
{
    CProgramRow* row = FindRow(group);
    return row ? std::make_unique<CProgramView>(GetContext(), *row, m_uninstall) : nullptr;
}

// Null when there is no list yet or when the entry at this index is not a CProgramView.
CProgramView* CInstallSelectView::GetRowView(int index) const
{
    return m_list ? dynamic_cast<CProgramView*>(m_list->GetPV(index)) : nullptr;
}

CProgramView* CInstallSelectView::GetRowView(const std::wstring& programId) const
{
    return m_list ? dynamic_cast<CProgramView*>(m_list->GetPV(programId)) : nullptr;
}

void CInstallSelectView::Init()
{
    KMETHOD_BEGIN(L"CInstallSelectView::Init")
    ::SendMessageW(m_hWnd, WM_SETREDRAW, FALSE, 0);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    int top = SeparatorBottom();

    if (!m_header && m_config)
    {
        CKProgramConfig* launcher = m_config->GetLatestProgramConfigByID(L"cr-launcher");
        if (launcher && (m_uninstall ? launcher->IsAnyVerInstalled() : !launcher->IsSameOrNewerInstalled()))
        {
            m_header = std::make_unique<CProgCSuiteView>(GetContext(), *launcher, m_uninstall);
            m_header->SetInstallConfig(m_config);
            m_header->Create(m_hWnd);
        }
    }
    if (m_header)
    {
        RECT r{};
        ::GetWindowRect(m_header->GetHwnd(), &r);
        ::SetWindowPos(m_header->GetHwnd(), nullptr, 0, top, client.right, r.bottom - r.top,
                       SWP_NOZORDER | SWP_SHOWWINDOW);
        top += r.bottom - r.top;
    }

    CreateList(true, m_uninstall);
    ::SetWindowPos(m_list->GetHwnd(), nullptr, 0, top, client.right, client.bottom - top, SWP_NOZORDER);
    m_list->Init();
    if (m_uninstall && m_header)
        m_header->LinkRow(GetRowView(L"cr-launcher"));
    ::ShowWindow(m_list->GetHwnd(), SW_SHOW);
    ::SendMessageW(m_hWnd, WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    KMETHOD_END
}
