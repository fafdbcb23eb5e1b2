// The wizard's views, buttons and commands.
#include "KWizardFlow.h"
#include "KDialogSkinXmlConfig.h"
#include "KWindowBoundary.h"
#include "KException.h"
#include "KFileUtilities.h"
#include "KInstallConfig.h"
#include "KLanguageCodes.h"
#include "KLog.h"
#include "KMethodGuard.h"

CWizardFlow::CWizardFlow(InstallMode mode, CKInstallConfig& config, CWizardWindow& window)
    : m_mode(mode), m_config(config), m_window(window)
{
}

CWizardFlow::~CWizardFlow()
{
    KLOGGED_BEGIN(L"CWizardFlow::~CWizardFlow")
    // No notification of the update download may reach a freed object.
    if (m_webConfig)
        m_webConfig->CancelConfigDownload();
    // Cleared before the threads are ended, so that their last callbacks post nothing to the
    // window.
    m_installer.SetTargetWindow(nullptr);
    // The engine's threads end before the rows whose records they write.
    m_installer.Clear();
    KLOGGED_END
}

// Entry points such as Start, OnButtonCmd and OnClose run their body through this, so an error
// raised deep inside a view's step ends in ReportError and the steps themselves need no handling.
void CWizardFlow::Guarded(const wchar_t* name, const std::function<void()>& body)
{
    KWindowBoundary::Action(name, body, [this](const CKException& e) { ReportError(e); });
}

void CWizardFlow::ReportError(const CKException& e)
{
    // The window's error handler logs it, and shows it or ends an unattended run.
    m_window.ReportError(e);
}

std::wstring CWizardFlow::GetString(const std::wstring& id) const
{
    KMETHOD_BEGIN(L"CWizardFlow::GetString")
    return CKDialogSkinXmlConfig::UnescapeLineBreaks(m_window.GetSkinText(id));
    KMETHOD_END
}

std::wstring CWizardFlow::GetUILanguage() const
{
    const std::wstring code = GetCurrentLanguageCode();
    return code.empty() ? std::wstring(L"en-uk") : code;
}

void CWizardFlow::SetStatusText(const std::wstring& text, bool warning)
{
    m_window.SetStatusText(text, warning);
}

void CWizardFlow::EndDialog(int result)
{
    // Set before the window is told, because OnClose reads it: a close arriving after this must
    // not run the finishing steps again.
    m_ended = true;
    m_window.EndDialog(result);
}

// Views are changed through here so that m_activeView stays in step with the window; Back, OnClose
// and the custom installation all decide by it.
void CWizardFlow::ShowView(WizardView index)
{
    m_activeView = index;
    m_window.ShowView(index);
}

// The installer gets its target window first, so that no run can start without one. An uninstall
// and an unattended run go straight to the selection; otherwise the wizard opens with the language
// view.
void CWizardFlow::Start()
{
    Guarded(L"CWizardFlow::Start", [&] {
        m_installer.SetTargetWindow(m_window.GetMessageWindow());
        m_activeView = WizardView::None;
        if (IsUninstall())
        {
            m_window.SetWindowTitle(L"ids-uninstalling-caption");
            ActivateSelectProgramsView();
            UpdateInstallButtonState();
            SetStatusText(GetString(L"ids-uninstalling-wont-remove"), false);
            return;
        }
        m_window.SetWindowTitle(L"ids-app-name");
        if (m_unattended)
        {
            ActivateSelectProgramsView();
            return;
        }
        ShowView(WizardView::Language);
        m_window.SetButtonText(CWizardWindow::Cmd1, L"ids-next");
        m_window.SetButtonText(CWizardWindow::Cmd2, L"ids-cancel");
    });
}

// m_cmd1 may still hold the command of an earlier view while the button is hidden, so a hidden
// button does nothing.
void CWizardFlow::OnButton1()
{
    if (m_window.IsButtonVisible(CWizardWindow::Cmd1))
        OnButtonCmd(m_cmd1);
}

void CWizardFlow::OnButton2()
{
    if (m_window.IsButtonVisible(CWizardWindow::Cmd2))
        OnButtonCmd(m_cmd2);
}

// Going back runs the same command that led forward to the previous view, so that view is set up
// by the same code both ways.
void CWizardFlow::OnButtonBack()
{
    if (!m_window.IsButtonVisible(CWizardWindow::Back))
        return;
    int code = 0;
    switch (m_activeView)
    {
    case WizardView::Welcome:
        code = CmdLanguage;
        break;
    case WizardView::Licence:
        code = CmdLanguageChosen;
        break;
    case WizardView::Nwa:
        code = CmdEula;
        break;
    case WizardView::Selection:
        // Without an NWA text, CmdEulaAccepted would lead through ShowNwa straight back to the
        // selection, so Back goes one view further, to the licence.
        code = m_config.GetNWAPath().empty() ? CmdEula : CmdEulaAccepted;
        break;
    default:
        return;
    }
    if (m_activeView == WizardView::Selection)
        m_window.RefreshCaption(false);
    // Remembered now, because the command changes m_activeView.
    const bool fromSelection = m_activeView == WizardView::Selection;
    OnButtonCmd(code);
    if (fromSelection)
        m_window.RefreshCaption(true);
    m_window.SetDefaultButton(CWizardWindow::Cmd1);
}

// Carries out the command behind a button. The three buttons are off while it runs, so a second
// click can't start another command in between. ShowNwa and OnClose also call it from inside
// guarded code.
void CWizardFlow::OnButtonCmd(int code)
{
    using B = CWizardWindow;
    // A custom installation holds a pointer to its row, and commands such as CmdEula discard the
    // selection, so they are refused until it ends.
    if (m_customRow)
    {
        Log(KLOG_INFO, L"The command %d waits: a custom installation runs.\n", code);
        return;
    }
    for (B::Button b : {B::Cmd1, B::Cmd2, B::Back})
        m_window.EnableButton(b, false);
    Guarded(L"CWizardFlow::OnButtonCmd", [&] {
        switch (code)
        {
        case CmdExit:
            EndDialog(IDCANCEL);
            break;
        case CmdDeclineEula:
            if (m_window.ShowMessageBox(GetString(L"ids-cancel-eula"), L"", B::MbOkCancel, B::IconNone) ==
                B::AnswerOk)
                EndDialog(IDCANCEL);
            break;
        case CmdLanguage:
            ShowLanguageView();
            break;
        case CmdLanguageChosen:
            ShowWelcome();
            break;
        case CmdEula:
            ShowEula();
            break;
        case CmdEulaAccepted:
            ShowNwa();
            break;
        case CmdNwaAccepted:
        case CmdNwaDeclined:
            // Declining doesn't stop the wizard: both answers lead to the selection and only the
            // flag differs.
            m_nwaAccepted = code == CmdNwaAccepted;
            ActivateSelectProgramsView();
            m_window.LayoutStatusAndDrive();
            UpdateInstallButtonState();
            break;
        case CmdInstall:
            StartInstallCommand();
            break;
        case CmdCancelInstall:
            CancelInstallation();
            break;
        case CmdFinish:
            Finish();
            break;
        default:
            Log(KLOG_WARNING, L"CWizardFlow::OnButtonCmd: unknown command %d\n", code);
            break;
        }
    });
    for (B::Button b : {B::Cmd1, B::Cmd2, B::Back})
        m_window.EnableButton(b, true);
    // Enabling everything again must not undo the install button's own rule.
    if (m_cmd1 == CmdInstall && m_activeView == WizardView::Selection)
        Guarded(L"CWizardFlow::OnButtonCmd", [&] { UpdateInstallButtonState(); });
}

// Sets the current language, the configuration and the window from one code, so that texts and
// documents agree. An empty code stands for the one of language id 2057.
void CWizardFlow::ApplyLanguage(const std::wstring& code)
{
    KMETHOD_BEGIN(L"CWizardFlow::ApplyLanguage")
    const std::wstring language = code.empty() ? LanguageIdToCode(2057) : code;
    SetCurrentLanguageId(LanguageCodeToId(language));
    m_config.SetLanguage(language);
    m_window.ApplyLanguage(language);
    KMETHOD_END
}

void CWizardFlow::ShowLanguageView()
{
    // Coming back here drops the language applied since and returns to the one from the start.
    KMETHOD_BEGIN(L"CWizardFlow::ShowLanguageView")
    ApplyLanguage(m_startupLanguage);
    ShowView(WizardView::Language);
    m_cmd1 = CmdLanguageChosen;
    m_cmd2 = CmdExit;
    m_window.SetButtonText(CWizardWindow::Cmd1, L"ids-next");
    m_window.SetButtonText(CWizardWindow::Cmd2, L"ids-cancel");
    KMETHOD_END
}

void CWizardFlow::ShowWelcome()
{
    // The chosen language is applied before any text or path is fetched, as those below are meant
    // to be in it. Without a welcome text the licence follows at once.
    KMETHOD_BEGIN(L"CWizardFlow::ShowWelcome")
    ApplyLanguage(m_window.GetSelectedLanguage());
    SetStatusText(GetString(L"ids-copyright"), false);
    const std::wstring welcome = m_config.GetWelcomePath();
    if (welcome.empty())
    {
        ShowEula();
        return;
    }
    ShowView(WizardView::Welcome);
    m_window.LoadTextDocument(welcome);
    m_window.SetButtonText(CWizardWindow::Back, L"ids-btn-back");
    m_cmd1 = CmdEula;
    m_cmd2 = CmdExit;
    m_window.SetButtonText(CWizardWindow::Cmd1, L"ids-next");
    m_window.SetButtonText(CWizardWindow::Cmd2, L"ids-cancel");
    KMETHOD_END
}

void CWizardFlow::ShowEula()
{
    KMETHOD_BEGIN(L"CWizardFlow::ShowEula")
    ShowView(WizardView::Licence);
    m_window.LoadTextDocument(m_config.GetEULAPath());
    SetStatusText(GetString(L"ids-accept-eula"), false);
    m_window.LayoutStatusAndDrive();
    // Reaching the licence from the selection discards all choices made there. The window's view
    // goes first, because it shows rows that would otherwise be gone under it.
    if (m_selection)
    {
        m_window.DestroySelectionView();
        m_selection.reset();
    }
    m_cmd1 = CmdEulaAccepted;
    m_cmd2 = CmdDeclineEula;
    m_window.SetButtonText(CWizardWindow::Cmd1, L"ids-yes-forward");
    m_window.SetButtonText(CWizardWindow::Cmd2, L"ids-no");
    KMETHOD_END
}

void CWizardFlow::ShowNwa()
{
    KMETHOD_BEGIN(L"CWizardFlow::ShowNwa")
    const std::wstring nwa = m_config.GetNWAPath();
    // Without a text there is nothing to decline, so it counts as accepted: the nested command
    // sets m_nwaAccepted to true and opens the selection.
    if (nwa.empty())
    {
        OnButtonCmd(CmdNwaAccepted);
        m_window.LayoutStatusAndDrive();
        return;
    }
    ShowView(WizardView::Nwa);
    m_window.LoadTextDocument(nwa);
    SetStatusText(GetString(L"ids-accept-nwa"), false);
    m_window.LayoutStatusAndDrive();
    m_window.SetDefaultButton(CWizardWindow::Cmd1);
    m_cmd1 = CmdNwaAccepted;
    m_cmd2 = CmdNwaDeclined;
    m_window.SetButtonText(CWizardWindow::Cmd1, L"ids-yes-forward");
    m_window.SetButtonText(CWizardWindow::Cmd2, L"ids-no");
    KMETHOD_END
}

// Returns whether the message is one of the installer's or the web configuration's. Progress and
// download messages are claimed here without further action.
bool CWizardFlow::HandleMessage(UINT message, WPARAM wParam, LPARAM)
{
    switch (message)
    {
    case WM_KALL_FINISHED:
        OnAllFinished();
        return true;
    case WM_KWEBCONFIG_READY:
        OnWebConfigReady(wParam);
        return true;
    case WM_KINSTALL_STARTED:
        OnInstallStarted(int(wParam));
        return true;
    case WM_KINSTALL_PROGRESS:
    case WM_KINSTALL_FINISHED:
    case WM_KDOWNLOAD_STARTED:
    case WM_KDOWNLOAD_PROGRESS:
    case WM_KDOWNLOAD_FINISHED:
        return true;
    default:
        return false;
    }
}

void CWizardFlow::OnInstallStarted(int index)
{
    Guarded(L"CWizardFlow::OnInstallStarted", [&] {
        // The message was posted, so the installer's list may have changed before it is handled;
        // an index without a program is ignored.
        if (CKProgramConfig* program = m_installer.GetProgramConfig(index))
            m_window.ShowRunningProgram(program);
    });
}

// Reports the close as handled in every case, so the dialog ends through EndDialog or not at all.
// While something is being installed the request is dropped.
bool CWizardFlow::OnClose(int commandId)
{
    bool handled = true;
    Guarded(L"CWizardFlow::OnClose", [&] {
        // A run that has not ended counts as busy also between two programs, when no record is.
        if (m_customRow || (m_activeView == WizardView::Installing && m_cmd2 == CmdCancelInstall))
            return;
        // Also covers a record that is still busy when the view and the buttons no longer say so.
        for (int index : m_runList)
            if (CProgramRow* row = GetProgramView(index))
                if (row->GetInstallStatus()->IsBusy())
                    return;
        // IDOK never closes the wizard, not even when nothing is running.
        if (commandId == IDOK)
            return;
        // After the run, closing is finishing: the ignore list, the models and the auto-run
        // programs are not the Finish button's alone.
        if (m_activeView == WizardView::Installing && m_cmd2 == CmdFinish && !m_ended)
            OnButtonCmd(CmdFinish);
        else
            EndDialog(commandId);
    });
    return handled;
}

// Installs one program straight from the selection view. It returns while the installation runs,
// and the buttons stay off until EndCustomInstall. It does nothing if another custom installation
// or any program of the installer has not ended.
void CWizardFlow::StartCustomInstall(CProgramRow& row)
{
    KMETHOD_BEGIN(L"CWizardFlow::StartCustomInstall")
    CKProgramConfig* config = row.GetConfig();
    if (m_customRow || m_activeView != WizardView::Selection || !config || !m_installer.AllProgramsEnded())
        return;
    using B = CWizardWindow;
    // Set before the start, so that OnButtonCmd refuses commands from the first moment of the run.
    m_customRow = &row;
    for (B::Button b : {B::Cmd1, B::Cmd2, B::Back})
        m_window.EnableButton(b, false);
    try
    {
        config->SetSetupLanguage(row.GetSelectedLanguage());
        // The list is emptied first, or programs of an earlier run would be installed again along
        // with this one.
        m_installer.ClearProgramConfigs();
        m_installer.AddProgramConfig(config);
        m_installer.Start(false, false);
    }
    catch (...)
    {
        // A failed start gets no end message to tidy up after it, so the row and the buttons are
        // released here before the error goes on to the caller.
        EndCustomInstall();
        throw;
    }
    KMETHOD_END
}

// Ends the custom state after a run as well as after a failed start. The restart flag only ever
// gets added: if the first of two programs needs a restart and the second doesn't, it stays true.
void CWizardFlow::EndCustomInstall()
{
    KMETHOD_BEGIN(L"CWizardFlow::EndCustomInstall")
    if (m_customRow)
        if (const CKInstallStatus* status = m_customRow->GetInstallStatus())
            m_customRestart = m_customRestart || status->IsRebootRequired();
    m_customRow = nullptr;
    m_window.EnableButton(CWizardWindow::Cmd2, true);
    m_window.EnableButton(CWizardWindow::Back, true);
    // The first button is not simply switched on like the other two, since whether installing is
    // possible is decided by this call.
    UpdateInstallButtonState();
    KMETHOD_END
}

void CWizardFlow::OnDriveChanged()
{
    // The size text and the install button are both brought up to date for the new drive.
    Guarded(L"CWizardFlow::OnDriveChanged", [&] {
        SetStatusSize();
        UpdateInstallButtonState();
    });
}
