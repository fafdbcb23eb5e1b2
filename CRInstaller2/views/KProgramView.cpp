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
#include "KProgramViewIds.h"

namespace
{
CNameMap RowMap()
{
    return CNameMap(L"program-view", {{IDC_ROW_CHECK, L"check"},
                                      {IDC_ROW_NAME, L"prog-title"},
                                      {IDC_ROW_STATUS, L"inst-status"},
                                      {IDC_PROGRAM_UPDATE, L"update-available"},
                                      {IDC_ROW_LANGUAGE, L"language"},
                                      {IDC_PROGRAM_LANG_COMBO, L"lang-combo"},
                                      {IDC_PROGRAM_CUSTOM, L"custom-inst"},
                                      {IDC_PROGRAM_VERSION, L"version"}});
}

// Tells whether a language may appear in the list. The code must map to a language ID, and Windows
// must have that locale installed; 1124 is accepted without asking Windows.
bool LocaleListed(const std::wstring& code)
{
    const LANGID id = LanguageCodeToId(code);
    return id == 1124 || (id != 0 && ::IsValidLocale(MAKELCID(id, SORT_DEFAULT), LCID_INSTALLED));
}
} // namespace

CProgramView::CProgramView(Context& context, CProgramRow& row, bool uninstall)
    : CProgramViewBase(context, uninstall ? IDD_PROGRAM_VIEW_UNINSTALL : IDD_PROGRAM_VIEW, RowMap()),
      m_row(row), m_uninstall(uninstall)
{
    KLOGGED_BEGIN(L"CProgramView::CProgramView")
    if (m_row.GetInstallStatus())
        FollowStatus(*m_row.GetInstallStatus(), false);
    KLOGGED_END
}

// Following ends first, while the members that OnStatusChanged uses are still alive.
CProgramView::~CProgramView()
{
    KLOGGED_BEGIN(L"CProgramView::~CProgramView")
    StopFollowingStatus();
    KLOGGED_END
}

// The program is asked of the row each time and not kept, so after the row switches to another
// configuration the next call sees the new one. It can be null, and callers check for that.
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

// Order matters here: the controls are subclassed first, then colors and layout are set, and the
// status is applied last because it uses all of them. In uninstall mode the pointers to the
// selection controls stay null.
BOOL CProgramView::OnInitDialog()
{
    KMETHOD_BEGIN(L"CProgramView::OnInitDialog")
    if (!m_uninstall)
    {
        m_languages = Subclass<CPVComboBox>(IDC_PROGRAM_LANG_COMBO);
        m_status = Subclass<CPVStaticTextCtrl>(IDC_ROW_STATUS);
        m_update = Subclass<CPVStaticTextCtrl>(IDC_PROGRAM_UPDATE);
        m_custom = Subclass<CLinkTextCtrl>(IDC_PROGRAM_CUSTOM);
        m_language = Subclass<CPVStaticTextCtrl>(IDC_ROW_LANGUAGE);
    }
    m_check = Subclass<CRowCheckBox>(IDC_ROW_CHECK);
    m_check->SetTextDrawn(false);
    CProgramViewBase::OnInitDialog();
    if (const CKDialogSkinXmlConfig* skin = GetSkin())
        m_check->LoadDefImages(*skin);
    CKProgramConfig* config = GetCurrentConfig();
    m_updateAvailable = config && config->IsOlderInstalled();
    if (!m_uninstall)
    {
        // The normal color is the skin's color for the status control, or this dark grey when the
        // skin names none.
        COLORREF color = 0x333333;
        if (const CKDialogSkinXmlConfig* skin = GetSkin())
        {
            if (auto value = skin->GetControlAttribute(GetItem(IDC_ROW_STATUS), GetNameMap()->GetFormId(),
                                                       GetNameMap(), L"color"))
                skin->GetColor(*value, color);
            m_normalColor = color;
            // The call overwrites color on success, which is why the normal color is stored before
            // it. Without a skin entry, installed programs get the normal color.
            m_installedColor = skin->GetColor(L"c-dyn-installed-text", color) ? color : m_normalColor;
        }
        LayoutStatusLines();
        InitLanguage();
    }
    SetCheck(m_row.IsChecked());
    if (HWND custom = GetItem(IDC_PROGRAM_CUSTOM))
        ::SetClassLongPtrW(custom, GCLP_HCURSOR, LONG_PTR(::LoadCursorW(nullptr, IDC_HAND)));
    // A follower reports only changes, so the state the record already has is applied by hand
    // once.
    OnStatusChanged();
    return TRUE;
    KMETHOD_END
}

// Decides between a fixed language text and a drop-down. The text is used when the setup offers
// the user-interface language or has just one language, as there is nothing to ask then. Otherwise
// the drop-down is filled, and it is shown only if the best configuration's GetLangFromID is
// empty. Without a best configuration or program configuration the controls stay as they are.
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
    // Language codes are compared without regard to case, so "EN" in the configuration matches
    // "en" of the interface.
    for (const auto& c : candidates)
        uiOffered = uiOffered || _wcsicmp(c.c_str(), ui.c_str()) == 0;
    HWND list = GetItem(IDC_PROGRAM_LANG_COMBO);
    if (uiOffered || candidates.size() == 1)
    {
        ::ShowWindow(list, SW_HIDE);
        SetItemText(IDC_ROW_LANGUAGE, m_config->GetLanguageName(m_row.GetSelectedLanguage()));
        ::ShowWindow(GetItem(IDC_ROW_LANGUAGE), SW_SHOW);
        // The language is passed on to this program's configurations only; dependants are changed
        // when the user picks a language.
        ApplyLanguage(m_row.GetSelectedLanguage(), false);
        return;
    }
    ::ShowWindow(GetItem(IDC_ROW_LANGUAGE), SW_HIDE);
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    // Stays -1 when the row's language is not among the listed ones; CB_SETCURSEL then leaves the
    // box without a selection.
    int selected = -1;
    for (const auto& c : candidates)
    {
        const std::wstring name = m_config->GetLanguageName(c);
        // Languages without a display name or locale get no item and no entry in m_listed. With
        // candidates en, xx, de and no name for xx, m_listed is {en, de} and de gets index 1, not
        // 2.
        if (name.empty() || !LocaleListed(c))
            continue;
        // Each item carries its index in m_listed as item data, and OnCommand finds the code
        // through that, not through the item's position.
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
    // With nothing selected the configurations keep the setup language they have until the user
    // chooses one.
    if (selected >= 0)
        ApplyLanguage(m_row.GetSelectedLanguage(), false);
    ::ShowWindow(list, best->GetLangFromID().empty() ? SW_SHOW : SW_HIDE);
    KMETHOD_END
}

// IsWindowVisible also looks at the parent windows, so this is false as long as the row or its
// list is hidden.
bool CProgramView::IsLanguageListShown() const
{
    return ::IsWindowVisible(GetItem(IDC_PROGRAM_LANG_COMBO)) != FALSE;
}

// Windows sends no CBN_SELCHANGE for a selection made with CB_SETCURSEL, so the notification is
// sent by hand and takes the same path as a user's choice.
void CProgramView::SelectLanguage(int item)
{
    KMETHOD_BEGIN(L"CProgramView::SelectLanguage")
    ::SendMessageW(GetItem(IDC_PROGRAM_LANG_COMBO), CB_SETCURSEL, WPARAM(item), 0);
    ::SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_PROGRAM_LANG_COMBO, CBN_SELCHANGE),
                   LPARAM(GetItem(IDC_PROGRAM_LANG_COMBO)));
    KMETHOD_END
}

// The row remembers the code in any case; an empty code goes no further. With dependants set, the
// languages of dependent programs are adjusted after this program's own, because they are derived
// from its configuration.
void CProgramView::ApplyLanguage(const std::wstring& code, bool dependants)
{
    KMETHOD_BEGIN(L"CProgramView::ApplyLanguage")
    m_row.SetSelectedLanguage(code);
    if (!m_config || code.empty())
        return;
    // Both the web and the media configuration get the language, so it holds whichever of them is
    // used for the setup.
    for (ProgramOrigin origin : {Web, Media})
        if (CKProgramConfig* config = m_config->FindBestConfig(m_row.GetGroup(), origin))
            config->SetSetupLanguage(code);
    if (dependants && m_row.GetConfig())
        m_config->SetDependantLanguages(*m_row.GetConfig());
    KMETHOD_END
}

// The icon paths are looked up before ShowIcon, which reads them. The installed icon needs an
// installed state and no older version on the machine; a row with an update waiting shows the
// normal icon.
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

// Sets the texts that depend on the language, so it has to run again after a language change. The
// tooltip's caption is "category: name", or the name alone without a category text.
void CProgramView::SetUIStrings()
{
    KMETHOD_BEGIN(L"CProgramView::SetUIStrings")
    const std::wstring name = GetProgramName();
    SetItemText(IDC_ROW_NAME, name);
    // Screen readers name the check box by its text; the title beside it shows the name.
    SetItemText(IDC_ROW_CHECK, name);
    CKCustomDrawToolTip* tooltip = GetContext().tooltip;
    const CKProgramConfig* config = GetCurrentConfig();
    if (tooltip && config && m_config)
    {
        const std::wstring language = GetCurrentLanguageCode();
        std::wstring text = config->GetResourceText(L"desc", language, true);
        const std::wstring vendor = m_config->GetVendorText(config->GetVendor(), language);
        // The vendor goes on a line of its own below the description; if there is no description
        // it becomes the whole text, with no empty line above it.
        if (!vendor.empty())
            text += (text.empty() ? L"" : L"\n") + vendor;
        const std::wstring caption = m_config->GetCategoryText(config->GetCategory(), language);
        tooltip->AddTool(m_hWnd, caption.empty() ? name : caption + L": " + name, text);
    }
    KMETHOD_END
}

// False as well before the dialog is initialized, when there is no check box yet.
bool CProgramView::GetCheck() const
{
    return m_check && m_check->GetCheck() == BST_CHECKED;
}

// Sets the box and the row data together, but does not apply the dependency rule or update the
// wizard; ClickCheck does that.
void CProgramView::SetCheck(bool checked)
{
    if (m_check)
        m_check->SetCheck(checked ? BST_CHECKED : BST_UNCHECKED);
    m_row.SetChecked(checked);
}

// Goes from the data to the box only, so it can be called for each row after a rule has changed
// the data, without starting the rule again.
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
    // The row data is updated before SyncFromData, which copies the checked and enabled state from
    // it to the box.
    m_row.SetProgramIconsAndCheckboxes(installed);
    SyncFromData();
    KMETHOD_END
}

// The box already has its new state when this runs, so the state is read from it and stored in the
// row.
void CProgramView::ClickCheck()
{
    KMETHOD_BEGIN(L"CProgramView::ClickCheck")
    const bool checked = GetCheck();
    m_row.SetChecked(checked);
    if (CWizardFlow* flow = GetContext().flow)
    {
        if (!m_uninstall)
            flow->SetDependenciesSelectState(m_row.GetConfig(), checked);
        // The dependency rule may have changed other rows' data, so the list's boxes are brought
        // in line with it. The status size and the install button come last, when the selection is
        // final.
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
    // A quick second click can arrive as BN_DOUBLECLICKED; it counts as a click, otherwise box and
    // data would differ after it.
    if (id == IDC_ROW_CHECK && (code == BN_CLICKED || code == BN_DOUBLECLICKED))
    {
        Act(L"CProgramView::ClickCheck", [&] { ClickCheck(); });
        return true;
    }
    if (id == IDC_PROGRAM_LANG_COMBO && code == CBN_SELCHANGE)
    {
        Act(L"CProgramView::OnLanguageChanged", [&] {
            const int item = int(::SendMessageW(GetItem(IDC_PROGRAM_LANG_COMBO), CB_GETCURSEL, 0, 0));
            // Without a selection the data is -1 and no language is applied; the button state is
            // still updated.
            const LRESULT data =
                item >= 0 ? ::SendMessageW(GetItem(IDC_PROGRAM_LANG_COMBO), CB_GETITEMDATA, WPARAM(item), 0)
                          : -1;
            if (data >= 0 && size_t(data) < m_listed.size())
                ApplyLanguage(m_listed[size_t(data)], true);
            if (CWizardFlow* flow = GetContext().flow)
                flow->UpdateInstallButtonState();
        });
        return true;
    }
    if (id == IDC_PROGRAM_CUSTOM && code == STN_CLICKED)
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
    KStatusText::Show(GetSkin(), *status, false, GetItem(IDC_ROW_STATUS), m_status, nullptr);
    LayoutStatusLines();
    ::ShowWindow(GetItem(IDC_PROGRAM_CUSTOM), config->IsCustomInstallDisabled() ? SW_HIDE : SW_SHOW);
    KMETHOD_END
}

// Places the status text alone over the full row height, or above the update note when there is
// one. Nothing is done where the template lacks either control. Left edge and width are kept, so
// the method can run again after each status change.
void CProgramView::LayoutStatusLines()
{
    KMETHOD_BEGIN(L"CProgramView::LayoutStatusLines")
    HWND status = GetItem(IDC_ROW_STATUS), update = GetItem(IDC_PROGRAM_UPDATE);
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
    // The vertical centering from the single-line layout has to be taken back.
    if (m_status)
        m_status->SetDrawFlags(0);
    // Two lines stacked in the row's height with equal gaps.
    const int line = height / 3, gap = (height - 2 * line) / 3;
    ::SetWindowPos(status, nullptr, r.left, gap, r.right - r.left, line, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(update, nullptr, r.left, 2 * gap + line, r.right - r.left, line,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    KMETHOD_END
}
