#include "KProgCSuiteView.h"
#include "KRowCheckBox.h"
#include "KDialogSkinXmlConfig.h"
#include "KLanguageCodes.h"
#include "KMethodGuard.h"
#include "KProgramConfig.h"
#include "KProgramView.h"
#include "KStaticTextCtrl.h"
#include "KTransparentButton.h"
#include "KWizardFlow.h"
#include "KProgCSuiteViewIds.h"

CProgCSuiteView::CProgCSuiteView(Context& context, CKProgramConfig& config, bool uninstall)
    : CProgramViewBase(
          context, IDD_PROG_CSUITE_VIEW,
          CNameMap(L"program-view-csuite", {{IDC_ROW_NAME, L"prog-title"}, {IDC_ROW_CHECK, L"check"}})),
      m_launcher(config), m_uninstall(uninstall)
{
}

BOOL CProgCSuiteView::OnInitDialog()
{
    KMETHOD_BEGIN(L"CProgCSuiteView::OnInitDialog")
    m_check = Subclass<CRowCheckBox>(IDC_ROW_CHECK);
    // IDC_ROW_NAME already shows the name, so the box carries the same text without drawing it.
    m_check->SetTextDrawn(false);
    CProgramViewBase::OnInitDialog();
    if (const CKDialogSkinXmlConfig* skin = GetSkin())
        m_check->LoadDefImages(*skin);
    if (m_uninstall)
    {
        SetItemText(IDC_ROW_NAME, GetProgramName());
        SetItemText(IDC_ROW_CHECK, GetProgramName());
        m_check->SetCheck(BST_CHECKED);
    }
    else
    {
        // A launcher installed in the same or a newer version starts unchecked.
        m_check->SetCheck(m_launcher.IsSameOrNewerInstalled() ? BST_UNCHECKED : BST_CHECKED);
        ::ShowWindow(m_check->GetHwnd(), SW_HIDE);
    }
    Refresh();
    return TRUE;
    KMETHOD_END
}

void CProgCSuiteView::Refresh()
{
    KMETHOD_BEGIN(L"CProgCSuiteView::Refresh")
    auto icons = GetProgramIcons(m_launcher);
    m_iconPaths[0] = icons.first;
    m_iconPaths[1] = icons.second;
    ShowIcon(false);
    // Fills the names on the first refresh in install mode; text already there is kept.
    if (!m_uninstall && GetItemText(IDC_ROW_NAME).empty())
    {
        SetItemText(IDC_ROW_NAME, GetProgramName());
        SetItemText(IDC_ROW_CHECK, GetProgramName());
    }
    KMETHOD_END
}

void CProgCSuiteView::LinkRow(CProgramView* row)
{
    // Not owned: pass null before the row is destroyed.
    m_linked = row;
    if (m_linked)
        m_linked->SetCheck(GetCheck());
}

bool CProgCSuiteView::GetCheck() const
{
    // False until OnInitDialog has attached the box.
    return m_check && m_check->GetCheck() == BST_CHECKED;
}

void CProgCSuiteView::OnCheck()
{
    KMETHOD_BEGIN(L"CProgCSuiteView::OnCheck")
    if (m_linked)
        m_linked->SetCheck(GetCheck());
    if (CWizardFlow* flow = GetContext().flow)
        flow->UpdateInstallButtonState();
    KMETHOD_END
}

bool CProgCSuiteView::OnCommand(int id, int code, HWND)
{
    if (OnRowKeyboard(id, code))
        return true;
    // A quick second click can arrive as BN_DOUBLECLICKED; ignoring it would leave the linked row
    // out of step.
    if (id != IDC_ROW_CHECK || (code != BN_CLICKED && code != BN_DOUBLECLICKED))
        return false;
    Act(L"CProgCSuiteView::OnCommand", [&] { OnCheck(); });
    return true;
}
