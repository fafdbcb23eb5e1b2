// The end of the run: the finished state, finishing, auto-run programs and the restart question.
#include "KException.h"
#include "KFileUtilities.h"
#include "KInstallConfig.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KProcess.h"
#include "KSystem.h"
#include "KUpdateIgnoreList.h"
#include "KUpdateUtilities.h"
#include "KProgramConfig.h"
#include "KProgramRow.h"
#include "KWizardFlow.h"
#include <iterator>

// Ends a run in three stages. When the installer reports completion, the Installing view turns
// into its finished state: results are logged, the second button becomes Finish and the closing
// text is chosen. Finish then saves what later runs need, or removes settings after an uninstall,
// starts the auto-run programs and closes the dialog; an unattended run goes there by itself.
// OnDestroy comes last and may ask for a restart. The stages share m_runList and the rows' install
// states, so the rows must outlive the dialog's end. The same notification in the Selection view
// means a custom installation has ended.
void CWizardFlow::OnAllFinished()
{
    Guarded(L"CWizardFlow::OnAllFinished", [&] {
        if (m_activeView == WizardView::Selection)
        {
            // The custom setup may have used disk space, so the size line is computed again.
            SetStatusSize();
            EndCustomInstall();
            return;
        }
        if (m_activeView != WizardView::Installing || m_cmd2 == CmdFinish)
            return; // the run has already ended
        // Set before the rest, so a repeated notification stops at the test above and the results
        // are logged once.
        m_cmd2 = CmdFinish;
        LogRunResults();
        m_window.SetButtonText(CWizardWindow::Cmd2, L"ids-finish");
        m_window.SetDefaultButton(CWizardWindow::Cmd2);
        m_window.ShowInstallationFinished();
        if (IsUninstall())
            SetStatusText(GetString(L"ids-uninstalling-hasnt-removed"), false);
        else
        {
            // The text matches what Finish will do: with a restart pending no auto-run program
            // starts, so the launcher is not promised.
            const CKProgramConfig* launcher = m_config.GetLatestProgramConfigByID(L"cr-launcher");
            const bool linkdesk = launcher && launcher->IsAnyVerInstalled() && !IsRebootRequired();
            SetStatusText(GetString(linkdesk ? L"ids-click-finish" : L"ids-click-finish-no-linkdesk"), false);
        }
        if (m_unattended)
            OnButtonCmd(CmdFinish);
        else if (!IsUninstall() && m_config.AdvertiseMediaPlayer11())
            m_window.RunMediaPlayerPrompt();
    });
}

void CWizardFlow::Finish()
{
    KMETHOD_BEGIN(L"CWizardFlow::Finish")
    if (!IsUninstall())
    {
        try
        {
            UpdateUserIgnoredUpdateList();
        }
        catch (const CKException& e)
        {
            // A preference file: the programs are installed whether or not it could be written.
            Log(KLOG_ERROR, L"The update ignore list was not saved: %s\n", e.GetFullDescription().c_str());
        }
        // A try block of its own, so a failure to save the ignore list does not stop the models
        // from being recorded.
        try
        {
            CKUpdateUtilities::AddKnownMCs(m_config.GetMediaIntendedMCs());
        }
        catch (const CKException& e)
        {
            Log(KLOG_ERROR, L"The device models were not recorded: %s\n", e.GetFullDescription().c_str());
        }
        if (m_unattended)
            Log(KLOG_INFO, L"An unattended run starts no auto-run programs.\n");
        else if (!IsRebootRequired())
            RunAutoRunPrograms();
    }
    else
    {
        const CKProgramConfig* launcher = m_config.GetLatestProgramConfigByID(L"cr-launcher");
        // The settings stay while any version of the launcher is installed, and also when the
        // configuration has no launcher.
        if (launcher && !launcher->IsAnyVerInstalled())
            CKUpdateUtilities::RemoveUpdateManagerSettings();
    }
    // IDOK is the result even when programs failed; HasFailures tells the two apart.
    EndDialog(IDOK);
    KMETHOD_END
}

// Goes through all rows, not just the run list, so programs the user left unticked are recorded
// too, each with its setup version. A row without an install status counts as not failed.
void CWizardFlow::UpdateUserIgnoredUpdateList()
{
    KMETHOD_BEGIN(L"CWizardFlow::UpdateUserIgnoredUpdateList")
    CKUpdateIgnoreList list;
    list.Load();
    for (int i = 0; i < GetProgramViewCount(); ++i)
    {
        const CProgramRow* row = GetProgramView(i);
        // A program that failed or was cancelled is offered again next time.
        if (row->GetInstallStatus() && row->GetInstallStatus()->GetState() >= CKInstallStatus::Canceled)
            continue;
        const CKProgramConfig* program = row->GetConfig();
        list.AddProgram(program->GetProgramID(), program->GetSetupVersionNumber());
    }
    list.Save();
    KMETHOD_END
}

// The launcher goes first and whether or not it was in this run; the loop leaves it out so that it
// is not started twice.
void CWizardFlow::RunAutoRunPrograms()
{
    KMETHOD_BEGIN(L"CWizardFlow::RunAutoRunPrograms")
    StartAutoRun(m_config.GetLatestProgramConfigByID(L"cr-launcher"), L"");
    for (int index : m_runList)
        if (const CProgramRow* row = GetProgramView(index))
            if (!row->IsLauncher())
                StartAutoRun(row->GetConfig(), L"");
    KMETHOD_END
}

// Returns false without an error when there is nothing to start: no program, no auto-run flag, or
// no file at the run path, as after a setup that failed.
bool CWizardFlow::StartAutoRun(CKProgramConfig* program, const std::wstring& arguments)
{
    KMETHOD_BEGIN(L"CWizardFlow::StartAutoRun")
    if (!program || !program->IsAutoRun())
        return false;
    const std::wstring path = program->GetProgramRunPath();
    if (path.empty() || !CKFileUtilities::FileExists(path))
        return false;
    CKProcess process;
    CKUpdateUtilities::StartProcessEnvVarsUpdated(process, path, arguments, false);
    return true;
    KMETHOD_END
}

void CWizardFlow::OnDestroy()
{
    Guarded(L"CWizardFlow::OnDestroy", [&] {
        // Detached first, because the restart question below can stay open while the window is
        // going away.
        m_installer.SetTargetWindow(nullptr);
        if (m_unattended || m_noRestart || !IsRebootRequired())
            return;
        if (m_window.ShowMessageBox(GetString(L"ids-reboot"), L"", CWizardWindow::MbYesNo,
                                    CWizardWindow::IconNone) == CWizardWindow::AnswerYes &&
            !ShutdownSystem(EWX_REBOOT))
            Log(KLOG_ERROR, L"The computer could not be restarted (error %u)\n", ::GetLastError());
    });
}

void CWizardFlow::LogRunResults() const
{
    // What an administrator reads afterwards: every program of the run and how it ended.
    static const wchar_t* const names[] = {
        L"none",         L"to be installed", L"downloading",        L"downloaded",       L"installing",
        L"installed",    L"not installed",   L"installed earlier",  L"uninstalling",     L"cancelled",
        L"setup failed", L"download failed", L"download corrupted", L"file write failed"};
    for (int index : m_runList)
        if (const CProgramRow* row = GetProgramView(index))
        {
            // The state is the index into names, so the table must keep the numeric order of the
            // CKInstallStatus states: 5 logs "installed", while 14 or a negative value logs
            // "unknown".
            const int state = row->GetInstallStatus()->GetState();
            const wchar_t* name = state >= 0 && state < int(std::size(names)) ? names[state] : L"unknown";
            Log(state >= CKInstallStatus::Canceled ? KLOG_ERROR : KLOG_INFO, L"%s %s: %s%s\n",
                row->GetConfig()->GetName().c_str(), row->GetConfig()->GetSetupVersionNumber().c_str(), name,
                row->GetInstallStatus()->IsRebootRequired() ? L" (restart required)" : L"");
        }
}
