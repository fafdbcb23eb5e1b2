// The program selection: activation, dependency selection, size and space, the run list and the
// start of the installation.
#include "KException.h"
#include "KFileUtilities.h"
#include "KInstallConfig.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KWizardFlow.h"

namespace
{
bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// The search resumes behind the inserted text, so a replacement containing the token is not
// expanded again: "a" to "aa" turns "aba" into "aabaa". The token must not be empty, as an empty
// one matches at every position.
std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
} // namespace

// Zero before the selection exists, which turns the loops over the rows into no-ops.
int CWizardFlow::GetProgramViewCount() const
{
    return m_selection ? int(m_selection->GetCount()) : 0;
}

// The row belongs to m_selection; the pointer is dead once ActivateSelectProgramsView rebuilds the
// selection.
CProgramRow* CWizardFlow::GetProgramView(int index) const
{
    return m_selection ? m_selection->GetRow(index) : nullptr;
}

// Rebuilds the selection from the media file on each activation. Teardown runs from the users of
// the programs to their owner: run list, installer, window rows, selection, then the
// configuration. Building runs the other way, and the update check comes last, on a finished view.
bool CWizardFlow::ActivateSelectProgramsView()
{
    KMETHOD_BEGIN(L"CWizardFlow::ActivateSelectProgramsView")
    // The rows hold records attached to the programs about to be freed.
    m_runList.clear();
    m_installer.ClearProgramConfigs();
    if (m_selection)
    {
        // The window's view goes before the rows it shows.
        m_window.DestroySelectionView();
        m_selection.reset();
    }
    m_config.ClearPrograms();
    std::wstring path = m_setupConfigPath;
    if (path.empty())
    {
        // Without a configured path the file beside the executable is read: D:\Setup.exe gives
        // D:\SetupConfig.xml.
        wchar_t module[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, module, MAX_PATH);
        path =
            CKFileUtilities::ConcatPathname(CKFileUtilities::GetPathFromFilename(module), L"SetupConfig.xml");
    }
    // The same reading as at start-up: a configuration in UTF-8 without a mark keeps its texts.
    m_config.AddProgramConfigs(CKInstallConfig::ReadConfigText(path), Media, m_nwaAccepted, std::wstring());
    m_selection = std::make_unique<CProgramSelection>(m_config, IsUninstall(), GetUILanguage());
    ShowView(WizardView::Selection);

    // UpdateInstallButtonState does nothing until m_cmd1 is CmdInstall, so this precedes the work
    // on the rows.
    m_cmd1 = CmdInstall;
    m_cmd2 = CmdExit;
    m_window.SetButtonText(CWizardWindow::Cmd1, IsUninstall() ? L"ids-uninstall" : L"ids-install");
    m_window.SetButtonText(CWizardWindow::Cmd2, L"ids-cancel");
    m_window.SetDriveLabelText(L"ids-sel-drive");
    SetProgramsInstalledState();
    if (!IsUninstall())
        SetStatusSize();
    return CheckUpdatesFromWeb();
    KMETHOD_END
}

// Two passes: every row's installed state is refreshed before any dependency is selected, since
// the plan works on the rows as they are at that moment. Uninstalling needs only the first pass.
void CWizardFlow::SetProgramsInstalledState()
{
    KMETHOD_BEGIN(L"CWizardFlow::SetProgramsInstalledState")
    for (int i = 0; i < GetProgramViewCount(); ++i)
        GetProgramView(i)->RefreshInstalledState();
    if (IsUninstall())
        return;
    // The tick is read as the loop arrives, so a row further down that was ticked as a dependency
    // gets its own dependencies selected as well.
    for (int i = 0; i < GetProgramViewCount(); ++i)
        if (GetProgramView(i)->IsChecked())
            SetDependenciesSelectState(GetProgramView(i)->GetConfig(), true);
    // The rows' windows were made before their dependencies were ticked.
    m_window.SyncSelectionRows();
    KMETHOD_END
}

// Built anew for each question, so an answer reflects the current ticks and nothing has to be
// invalidated. The plan is given a plain pointer to the selection, so use it within one method and
// don't keep it across a rebuild.
CInstallPlan CWizardFlow::Plan() const
{
    CInstallPlan::Settings settings;
    settings.uninstall = IsUninstall();
    settings.language = GetUILanguage();
    settings.architecture = CInstallPlan::SystemArchitecture();
    settings.freeSpace = m_freeSpace;
    return CInstallPlan(m_selection.get(), std::move(settings));
}

void CWizardFlow::SetDependenciesSelectState(CKProgramConfig* program, bool checked)
{
    KMETHOD_BEGIN(L"CWizardFlow::SetDependenciesSelectState")
    Plan().SelectDependencies(program, checked);
    KMETHOD_END
}

// Install needs at least one ticked row and a language for each ticked row: with two ticked and
// one lacking a language the button is disabled. Unticked rows don't count, and uninstalling needs
// no language.
void CWizardFlow::UpdateInstallButtonState()
{
    KMETHOD_BEGIN(L"CWizardFlow::UpdateInstallButtonState")
    if (m_cmd1 != CmdInstall)
        return;
    if (m_customRow)
    {
        // A second setup would stop the custom installation that runs.
        m_window.EnableButton(CWizardWindow::Cmd1, false);
        return;
    }
    bool anyChecked = false, languagesChosen = true;
    for (int i = 0; i < GetProgramViewCount(); ++i)
    {
        const CProgramRow* row = GetProgramView(i);
        if (!row->IsChecked())
            continue;
        anyChecked = true;
        if (!IsUninstall() && row->GetSelectedLanguage().empty())
            languagesChosen = false;
    }
    const bool enable = anyChecked && languagesChosen;
    m_window.EnableButton(CWizardWindow::Cmd1, enable);
    // A disabled button takes no keyboard input, so the focus moves to the list.
    if (!enable)
        m_window.FocusSelectionView();
    KMETHOD_END
}

uint64_t CWizardFlow::GetInstSize() const
{
    KMETHOD_BEGIN(L"CWizardFlow::GetInstSize")
    return Plan().GetInstSize();
    KMETHOD_END
}

uint64_t CWizardFlow::GetFreeDiskSpace() const
{
    KMETHOD_BEGIN(L"CWizardFlow::GetFreeDiskSpace")
    return Plan().GetFreeDiskSpace(m_window.GetSelectedDrive());
    KMETHOD_END
}

void CWizardFlow::SetStatusSize()
{
    KMETHOD_BEGIN(L"CWizardFlow::SetStatusSize")
    if (IsUninstall())
        return;
    const uint64_t size = GetInstSize(), free = GetFreeDiskSpace();
    const std::wstring language = GetUILanguage();
    // "iw" is the older code for Hebrew; like Arabic it is written right to left.
    const bool rtl = EqualNoCase(language, L"ar") || EqualNoCase(language, L"iw");
    std::wstring text = GetString(L"ids-total-size");
    // The closing bracket is part of the token, so this leaves "[SIZETOTAL]" intact for the next
    // line.
    text = ReplaceAll(text, L"[SIZE]", CKFileUtilities::FormatFileSize(size, rtl));
    text = ReplaceAll(text, L"[SIZETOTAL]", CKFileUtilities::FormatFileSize(free, rtl));
    // Equality counts as too little, the same test StartInstallCommand uses: 500 MB needed with
    // 500 MB free shows the warning, and the start is refused.
    SetStatusText(text, size >= free);
    KMETHOD_END
}

// Checks the space, prepares the run list and only then changes the view, so a refused start
// leaves an attended user in the selection. An unattended run must instead end the dialog on every
// refusal, or it would wait forever.
void CWizardFlow::StartInstallCommand()
{
    KMETHOD_BEGIN(L"CWizardFlow::StartInstallCommand")
    if (!IsUninstall() && GetInstSize() >= GetFreeDiskSpace())
    {
        if (m_unattended)
        {
            // Nobody is there to choose another drive: the run ends as failed.
            Log(KLOG_ERROR, L"Not enough free space on the target drive for the selected programs.\n");
            m_failed = true;
            EndDialog(IDCANCEL);
            return;
        }
        m_window.ShowMessageBox(GetString(L"ids-target-drive-disk-space"),
                                GetString(L"ids-target-drive-disk-space-capt"), CWizardWindow::MbOk,
                                CWizardWindow::IconStop);
        return;
    }
    if (!PrepareRunningProgramsList(IsUninstall()))
    {
        // PrepareRunningProgramsList returns false for two reasons, and the run list tells them
        // apart: empty means no work, which is a success; filled means a conflict.
        if (m_unattended && m_runList.empty())
        {
            Log(KLOG_INFO, L"Nothing needs to be installed or removed.\n");
            EndDialog(IDOK);
        }
        else if (m_unattended)
        {
            // A conflict stopped the run; nobody is there to resolve it.
            Log(KLOG_ERROR, L"The selected programs conflict with installed ones; nothing was installed.\n");
            m_failed = true;
            EndDialog(IDCANCEL);
        }
        return;
    }
    // The installation view.
    ShowView(WizardView::Installing);
    m_window.ShowButton(CWizardWindow::Back, false);
    m_window.ShowButton(CWizardWindow::Cmd1, false);
    // OnAllFinished acts only in the Installing view and marks the end by setting m_cmd2 to
    // CmdFinish. Both are therefore set before the installer starts; a later assignment could
    // overwrite that mark.
    m_cmd2 = CmdCancelInstall;
    m_installer.Start(true, IsUninstall());
    m_installationStarted = true;
    if (!IsUninstall())
        m_window.LayoutStatusAndDrive();
    KMETHOD_END
}

// Fills m_runList first and the installer last. On a conflict it returns false with m_runList
// still filled and the installer's list untouched; StartInstallCommand depends on this.
bool CWizardFlow::PrepareRunningProgramsList(bool uninstall)
{
    KMETHOD_BEGIN(L"CWizardFlow::PrepareRunningProgramsList")
    CInstallPlan plan = Plan();
    m_runList = plan.BuildRunList();
    if (m_runList.empty())
        return false;
    if (!uninstall)
    {
        const int launcher = plan.FindLauncher();
        if (launcher >= 0)
        {
            // The launcher's setup gets the update address in place of [URL] in its arguments; an
            // override given at start-up wins over the configured server.
            const std::wstring url =
                m_urlOverride.empty() ? m_config.GetUpdateServerXMLConfigURL(true) : m_urlOverride;
            GetProgramView(launcher)->GetConfig()->SetArgPatterns({{L"[URL]", url}});
        }
        if (!CheckConflicts())
            return false;
        ReportMissingDependencies(plan.GetMissing());
    }
    // Emptied so that a repeated attempt does not add to the programs of an earlier one.
    m_installer.ClearProgramConfigs();
    const wchar_t drive = m_window.GetSelectedDrive();
    // Programs are handed over in run-list order. A drive of 0 or an empty language leaves the
    // program's own setting as it is.
    for (int index : m_runList)
    {
        CProgramRow* row = GetProgramView(index);
        CKProgramConfig* program = row->GetConfig();
        if (drive)
            program->SetDesiredInstallDrive(drive);
        if (!row->GetSelectedLanguage().empty())
            program->SetSetupLanguage(row->GetSelectedLanguage());
        m_installer.AddProgramConfig(program);
    }
    return true;
    KMETHOD_END
}

void CWizardFlow::ReportMissingDependencies(const std::vector<CInstallPlan::Missing>& missing)
{
    KMETHOD_BEGIN(L"CWizardFlow::ReportMissingDependencies")
    // The installation goes on without what is not offered; the user learns why a program may not
    // work. An unattended run has nobody to click, so it only says so in the status line.
    const std::wstring language = GetUILanguage();
    std::wstring status;
    for (const auto& [id, dependency] : missing)
    {
        // The entry names the program by its ID; without a row for it, the ID itself stands in the
        // text.
        const CProgramRow* row = GetProgramView(m_selection->FindRow(id));
        const std::wstring name = row ? row->GetConfig()->GetResourceText(L"name", language, true) : id;
        std::wstring text = GetString(L"ids-missing-dependency");
        text = ReplaceAll(text, L"[APP1]", name);
        text = ReplaceAll(text, L"[APP2]", dependency);
        // The messages are collected into one line, since each SetStatusText call would replace
        // the one before: two missing programs give two texts separated by a space.
        if (m_unattended)
            status += (status.empty() ? L"" : L" ") + text;
        else
            m_window.ShowMessageBox(text, GetString(L"ids-missing-dependency-capt"), CWizardWindow::MbOk,
                                    CWizardWindow::IconWarning);
    }
    if (!status.empty())
        SetStatusText(status, true);
    KMETHOD_END
}

// Reports one conflict per attempt; if others remain, the next attempt shows the next one.
bool CWizardFlow::CheckConflicts()
{
    KMETHOD_BEGIN(L"CWizardFlow::CheckConflicts")
    const std::optional<CInstallPlan::Conflict> conflict = Plan().FindConflict(m_runList);
    if (!conflict)
        return true;
    const std::wstring language = GetUILanguage();
    const CKProgramConfig* program = GetProgramView(conflict->program)->GetConfig();
    const CKProgramConfig* other = GetProgramView(conflict->other)->GetConfig();
    std::wstring text = GetString(L"ids-uninstall-conflicting");
    // [APP1] is the conflicting program and [APP2] the one from the run list; swapping them would
    // tell the user to remove the wrong one.
    text = ReplaceAll(text, L"[APP1]", other->GetResourceText(L"name", language, true));
    text = ReplaceAll(text, L"[APP2]", program->GetResourceText(L"name", language, true));
    m_window.ShowMessageBox(text, GetString(L"ids-uninstall-conflicting-capt"), CWizardWindow::MbOk,
                            CWizardWindow::IconStop);
    return false;
    KMETHOD_END
}

// When the installer does not take the cancel, a setup may still be running. The first row found
// installing gets a progress box tied to its status; with no such row nothing is shown.
void CWizardFlow::CancelInstallation()
{
    KMETHOD_BEGIN(L"CWizardFlow::CancelInstallation")
    if (m_installer.Cancel())
        return;
    for (int index : m_runList)
    {
        CProgramRow* row = GetProgramView(index);
        if (row && row->GetInstallStatus()->GetState() == CKInstallStatus::Installing)
        {
            m_window.RunProgressMessageBox(row->GetInstallStatus(), GetString(L"ids-finishing-last-inst"),
                                           L"");
            return;
        }
    }
    KMETHOD_END
}

// Covers custom installations as well, which are not in the run list and leave their request in
// m_customRestart.
bool CWizardFlow::IsRebootRequired() const
{
    if (m_customRestart)
        return true;
    for (int index : m_runList)
        if (const CProgramRow* row = GetProgramView(index))
            if (row->GetInstallStatus()->IsRebootRequired())
                return true;
    return false;
}

// Relies on the order of the CKInstallStatus states: Canceled and everything above it is a
// failure. A new successful state must be placed below Canceled, also for the ignore list and the
// log.
bool CWizardFlow::HasFailures() const
{
    if (m_failed)
        return true;
    for (int index : m_runList)
        if (const CProgramRow* row = GetProgramView(index))
            if (row->GetInstallStatus()->GetState() >= CKInstallStatus::Canceled)
                return true;
    return false;
}
