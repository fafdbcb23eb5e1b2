#include "KProgramView.h"
#include "KComboBox.h"
#include "KCustomDrawToolTip.h"
#include "KDialogSkinXmlConfig.h"
#include "KInstallConfig.h"
#include "KLinkTextCtrl.h"
#include "KRowCheckBox.h"
#include "KLanguageCodes.h"
#include "KMethodGuard.h"
#include "KProgramConfig.h"
#include "KProgramListView.h"
#include "KProgramRow.h"
#include "KStaticTextCtrl.h"
#include "KInstallStatus.h"
#include "KStatusText.h"
#include "KTransparentButton.h"
#include "KWizardFlow.h"

namespace
{
CNameMap RowMap()
{
    return CNameMap(L"program-view", {{1006, L"check"},
                                      {1007, L"prog-title"},
                                      {1010, L"inst-status"},
                                      {1015, L"update-available"},
                                      {1012, L"language"},
                                      {1013, L"lang-combo"},
                                      {1014, L"custom-inst"},
                                      {1045, L"version"}});
}

bool LocaleListed(const std::wstring& code)
{
    const LANGID id = LanguageCodeToId(code);
    return id == 1124 || (id != 0 && ::IsValidLocale(MAKELCID(id, SORT_DEFAULT), LCID_INSTALLED));
}
} // namespace

CProgramView::CProgramView(CProgramRow& row, bool uninstall)
    : CProgramViewBase(uninstall ? 224 : 213, RowMap()), m_row(row), m_uninstall(uninstall)
{
    KLOGGED_BEGIN(L"CProgramView::CProgramView")
    if (m_row.GetInstallStatus())
        FollowStatus(*m_row.GetInstallStatus(), false);
    KLOGGED_END
}

CProgramView::~CProgramView()
{
    KLOGGED_BEGIN(L"CProgramView::~CProgramView")
    StopFollowingStatus();
    KLOGGED_END
}

CKProgramConfig* CProgramView::GetCurrentConfig() const
{
    return m_row.GetConfig();
}

bool CProgramView::IsVisibleProgram() const
{
    return m_row.IsVisibleProgram();
}

std::wstring CProgramView::BackgroundPicture() const
{
    return m_uninstall ? L"program_row" : L"row-install";
}

BOOL CProgramView::OnInitDialog()
{
    KMETHOD_BEGIN(L"CProgramView::OnInitDialog")
    if (!m_uninstall)
    {
        m_languages = Subclass<CPVComboBox>(1013);
        m_status = Subclass<CPVStaticTextCtrl>(1010);
        m_update = Subclass<CPVStaticTextCtrl>(1015);
        m_custom = Subclass<CLinkTextCtrl>(1014);
        m_language = Subclass<CPVStaticTextCtrl>(1012);
    }
    m_check = Subclass<CRowCheckBox>(1006);
    m_check->SetTextDrawn(false);
    CProgramViewBase::OnInitDialog();
    if (const CKDialogSkinXmlConfig* skin = GetSkin())
        m_check->LoadDefImages(*skin);
    CKProgramConfig* config = GetCurrentConfig();
    m_updateAvailable = config && config->IsOlderInstalled();
    if (!m_uninstall)
    {
        COLORREF color = 0x333333;
        if (const CKDialogSkinXmlConfig* skin = GetSkin())
        {
            if (auto value = skin->GetControlAttribute(GetItem(1010), GetNameMap()->GetFormId(), GetNameMap(),
                                                       L"color"))
                skin->GetColor(*value, color);
            m_normalColor = color;
            m_installedColor = skin->GetColor(L"c-dyn-installed-text", color) ? color : m_normalColor;
        }
        LayoutStatusLines();
        InitLanguage();
    }
    SetCheck(m_row.IsChecked());
    if (HWND custom = GetItem(1014))
        ::SetClassLongPtrW(custom, GCLP_HCURSOR, LONG_PTR(::LoadCursorW(nullptr, IDC_HAND)));
    OnStatusChanged();
    return TRUE;
    KMETHOD_END
}

void CProgramView::InitLanguage()
{
    KMETHOD_BEGIN(L"CProgramView::InitLanguage")
    m_listed.clear();
    const CKProgramConfig* best = m_row.GetBestConfig();
    if (!best || !m_config)
        return;
    const std::vector<std::wstring> candidates = best->GetSetupProgLanguages();
    const std::wstring ui = GetCurrentLanguageCode();
    bool uiOffered = false;
    for (const auto& c : candidates)
        uiOffered = uiOffered || _wcsicmp(c.c_str(), ui.c_str()) == 0;
    HWND list = GetItem(1013);
    if (uiOffered || candidates.size() == 1)
    {
        ::ShowWindow(list, SW_HIDE);
        SetItemText(1012, m_config->GetLanguageName(m_row.GetSelectedLanguage()));
        ::ShowWindow(GetItem(1012), SW_SHOW);
        ApplyLanguage(m_row.GetSelectedLanguage(), false);
        return;
    }
    ::ShowWindow(GetItem(1012), SW_HIDE);
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    int selected = -1;
    for (const auto& c : candidates)
    {
        const std::wstring name = m_config->GetLanguageName(c);
        if (name.empty() || !LocaleListed(c))
            continue;
        const int item = int(::SendMessageW(list, CB_ADDSTRING, 0, LPARAM(name.c_str())));
        ::SendMessageW(list, CB_SETITEMDATA, WPARAM(item), LPARAM(m_listed.size()));
        if (_wcsicmp(c.c_str(), m_row.GetSelectedLanguage().c_str()) == 0)
            selected = item;
        m_listed.push_back(c);
    }
    // The drop-down shows the whole list.
    RECT r{};
    ::GetWindowRect(list, &r);
    ::SetWindowPos(list, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + 200, SWP_NOMOVE | SWP_NOZORDER);
    ::SendMessageW(list, CB_SETCURSEL, WPARAM(selected), 0);
    if (selected >= 0)
        ApplyLanguage(m_row.GetSelectedLanguage(), false);
    ::ShowWindow(list, best->GetLangFromID().empty() ? SW_SHOW : SW_HIDE);
    KMETHOD_END
}

bool CProgramView::IsLanguageListShown() const
{
    return ::IsWindowVisible(GetItem(1013)) != FALSE;
}

void CProgramView::SelectLanguage(int item)
{
    KMETHOD_BEGIN(L"CProgramView::SelectLanguage")
    ::SendMessageW(GetItem(1013), CB_SETCURSEL, WPARAM(item), 0);
    ::SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(1013, CBN_SELCHANGE), LPARAM(GetItem(1013)));
    KMETHOD_END
}

void CProgramView::ApplyLanguage(const std::wstring& code, bool dependants)
{
    KMETHOD_BEGIN(L"CProgramView::ApplyLanguage")
    m_row.SetSelectedLanguage(code);
    if (!m_config || code.empty())
        return;
    for (ProgramOrigin origin : {Web, Media})
        if (CKProgramConfig* config = m_config->FindBestConfig(m_row.GetGroup(), origin))
            config->SetSetupLanguage(code);
    if (dependants && m_row.GetConfig())
        m_config->SetDependantLanguages(*m_row.GetConfig());
    KMETHOD_END
}

void CProgramView::Refresh()
{
    KMETHOD_BEGIN(L"CProgramView::Refresh")
    if (const CKProgramConfig* config = GetCurrentConfig())
    {
        auto icons = GetProgramIcons(*config);
        m_iconPaths[0] = icons.first;
        m_iconPaths[1] = icons.second;
    }
    SetUIStrings();
    const int state = m_row.GetInstallStatus() ? m_row.GetInstallStatus()->GetState() : 0;
    const CKProgramConfig* config = GetCurrentConfig();
    ShowIcon((state == CKInstallStatus::Installed || state == CKInstallStatus::InstalledEarlier) && config &&
             !config->IsOlderInstalled());
    KMETHOD_END
}

void CProgramView::SetUIStrings()
{
    KMETHOD_BEGIN(L"CProgramView::SetUIStrings")
    const std::wstring name = GetProgramName();
    SetItemText(1007, name);
    // Screen readers name the check box by its text; the title beside it shows the name.
    SetItemText(1006, name);
    CKCustomDrawToolTip* tooltip = GetContext().tooltip;
    const CKProgramConfig* config = GetCurrentConfig();
    if (tooltip && config && m_config)
    {
        const std::wstring language = GetCurrentLanguageCode();
        std::wstring text = config->GetResourceText(L"desc", language, true);
        const std::wstring vendor = m_config->GetVendorText(config->GetVendor(), language);
        if (!vendor.empty())
            text += (text.empty() ? L"" : L"\n") + vendor;
        const std::wstring caption = m_config->GetCategoryText(config->GetCategory(), language);
        tooltip->AddTool(m_hWnd, caption.empty() ? name : caption + L": " + name, text);
    }
    KMETHOD_END
}

bool CProgramView::GetCheck() const
{
    return m_check && m_check->GetCheck() == BST_CHECKED;
}

void CProgramView::SetCheck(bool checked)
{
    if (m_check)
        m_check->SetCheck(checked ? BST_CHECKED : BST_UNCHECKED);
    m_row.SetChecked(checked);
}

void CProgramView::SyncFromData()
{
    KMETHOD_BEGIN(L"CProgramView::SyncFromData")
    if (m_check)
    {
        m_check->SetCheck(m_row.IsChecked() ? BST_CHECKED : BST_UNCHECKED);
        ::EnableWindow(m_check->GetHwnd(), m_row.IsCheckEnabled());
        ::InvalidateRect(m_check->GetHwnd(), nullptr, TRUE);
    }
    KMETHOD_END
}

void CProgramView::SetProgramIconsAndCheckboxes(bool installed)
{
    KMETHOD_BEGIN(L"CProgramView::SetProgramIconsAndCheckboxes")
    if (!IsVisibleProgram())
        return;
    ShowIcon(installed);
    m_row.SetProgramIconsAndCheckboxes(installed);
    SyncFromData();
    KMETHOD_END
}

void CProgramView::ClickCheck()
{
    KMETHOD_BEGIN(L"CProgramView::ClickCheck")
    const bool checked = GetCheck();
    m_row.SetChecked(checked);
    if (CWizardFlow* flow = GetContext().flow)
    {
        if (!m_uninstall)
            flow->SetDependenciesSelectState(m_row.GetConfig(), checked);
        if (m_list)
            m_list->SyncRows();
        flow->SetStatusSize();
        flow->UpdateInstallButtonState();
    }
    KMETHOD_END
}

void CProgramView::OnCustomInstallation()
{
    KMETHOD_BEGIN(L"CProgramView::OnCustomInstallation")
    if (CWizardFlow* flow = GetContext().flow)
        flow->StartCustomInstall(m_row);
    KMETHOD_END
}

bool CProgramView::OnCommand(int id, int code, HWND)
{
    if (OnRowKeyboard(id, code))
        return true;
    if (id == 1006 && (code == BN_CLICKED || code == BN_DOUBLECLICKED))
    {
        Act(L"CProgramView::ClickCheck", [&] { ClickCheck(); });
        return true;
    }
    if (id == 1013 && code == CBN_SELCHANGE)
    {
        Act(L"CProgramView::OnLanguageChanged", [&] {
            const int item = int(::SendMessageW(GetItem(1013), CB_GETCURSEL, 0, 0));
            const LRESULT data =
                item >= 0 ? ::SendMessageW(GetItem(1013), CB_GETITEMDATA, WPARAM(item), 0) : -1;
            if (data >= 0 && size_t(data) < m_listed.size())
                ApplyLanguage(m_listed[size_t(data)], true);
            if (CWizardFlow* flow = GetContext().flow)
                flow->UpdateInstallButtonState();
        });
        return true;
    }
    if (id == 1014 && code == STN_CLICKED)
    {
        Act(L"CProgramView::OnCustomInstallation", [&] { OnCustomInstallation(); });
        return true;
    }
    return false;
}

void CProgramView::OnStatusChanged()
{
    KMETHOD_BEGIN(L"CProgramView::OnStatusChanged")
    const CKInstallStatus* status = m_row.GetInstallStatus();
    CKProgramConfig* config = GetCurrentConfig();
    if (!status || !config)
        return;
    const bool installed = (status->GetState() == CKInstallStatus::Installed ||
                            status->GetState() == CKInstallStatus::InstalledEarlier) &&
                           !config->IsOlderInstalled();
    SetProgramIconsAndCheckboxes(installed);
    if (m_uninstall)
        return;
    m_updateAvailable = config->IsOlderInstalled();
    if (m_status)
        m_status->SetTextColor(status->GetState() == CKInstallStatus::Installed ||
                                       status->GetState() == CKInstallStatus::InstalledEarlier
                                   ? m_installedColor
                                   : m_normalColor);
    KStatusText::Show(*status, false, GetItem(1010), m_status, nullptr);
    LayoutStatusLines();
    ::ShowWindow(GetItem(1014), config->IsCustomInstallDisabled() ? SW_HIDE : SW_SHOW);
    KMETHOD_END
}

void CProgramView::LayoutStatusLines()
{
    KMETHOD_BEGIN(L"CProgramView::LayoutStatusLines")
    HWND status = GetItem(1010), update = GetItem(1015);
    if (!status || !update)
        return;
    RECT client{}, r{};
    ::GetClientRect(m_hWnd, &client);
    ::GetWindowRect(status, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    const int height = client.bottom - client.top;
    if (!m_updateAvailable)
    {
        ::ShowWindow(update, SW_HIDE);
        ::SetWindowPos(status, nullptr, r.left, 0, r.right - r.left, height, SWP_NOZORDER | SWP_NOACTIVATE);
        // Alone, the text stands in the middle of the row, beside the name.
        if (m_status)
            m_status->SetDrawFlags(DT_VCENTER);
        return;
    }
    if (m_status)
        m_status->SetDrawFlags(0);
    // Two lines stacked in the row's height with equal gaps.
    const int line = height / 3, gap = (height - 2 * line) / 3;
    ::SetWindowPos(status, nullptr, r.left, gap, r.right - r.left, line, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(update, nullptr, r.left, 2 * gap + line, r.right - r.left, line,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    KMETHOD_END
}
