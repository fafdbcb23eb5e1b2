// The update check before the program list is shown.
#include "KException.h"
#include "KFileUtilities.h"
#include "KInstallConfig.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KWizardFlow.h"

// Fetches the update configuration from the web and merges it into the program list before that
// list is shown. CheckUpdatesFromWeb starts the download and stays in a modal wait dialog.
// Meanwhile OnConfigDownloaded stores the text and posts a message, and OnWebConfigReady takes the
// text on the window thread, rebuilds the selection and closes the dialog with -1. The two sides
// share m_webText and m_webCheckRunning, which are touched under m_webLock.
bool CWizardFlow::ShouldCheckForUpdates()
{
    KMETHOD_BEGIN(L"CWizardFlow::ShouldCheckForUpdates")
    if (IsUninstall() || m_config.GetUpdateServerXMLConfigURL(false).empty())
        return false;
    // An unattended run has nobody to answer the question, so it counts as a yes.
    if (m_unattended)
        return true;
    return m_window.ShowMessageBox(GetString(L"ids-check-net"), GetString(L"ids-check-net-capt"),
                                   CWizardWindow::MbYesNo,
                                   CWizardWindow::IconQuestion) == CWizardWindow::AnswerYes;
    KMETHOD_END
}

bool CWizardFlow::CheckUpdatesFromWeb()
{
    KMETHOD_BEGIN(L"CWizardFlow::CheckUpdatesFromWeb")
    const bool webInstaller = m_config.IsWebInstaller();
    if (webInstaller || ShouldCheckForUpdates())
    {
        {
            // The flag must be up before the download starts, because OnConfigDownloaded drops
            // text that arrives while it is down.
            std::lock_guard<std::mutex> lock(m_webLock);
            m_webText.clear();
            m_webCheckRunning = true;
        }
        LoadConfigFromWeb();
        // Blocks here until OnWebConfigReady closes the dialog with -1; any other result counts as
        // a check ended early. After that an ordinary installer goes on with the programs it has,
        // while a web installer stops.
        const int result =
            m_window.RunWaitDialog(GetString(L"ids-downloading-updates"),
                                   GetString(L"ids-downloading-updates-title"), GetString(L"ids-cancel"));
        m_webConfig->CancelConfigDownload();
        {
            // A report still on its way belongs to a check that is over.
            std::lock_guard<std::mutex> lock(m_webLock);
            m_webCheckRunning = false;
            m_webText.clear();
        }
        if (webInstaller && result != -1)
        {
            // A web installer without its programs has done nothing of its work.
            m_failed = m_failed || m_unattended;
            EndDialog(IDCANCEL);
            return false;
        }
    }
    else
        ShowLatestAlreadyInstalledMsgIfNeeded();
    // A handler that ran during the wait, or the message just shown, may already have called
    // EndDialog, hence the look at m_ended.
    if (m_unattended && !m_ended)
        OnButtonCmd(CmdInstall);
    return true;
    KMETHOD_END
}

// An address set earlier wins; otherwise the configured one is kept in m_urlOverride, from which
// OnWebConfigReady later derives the base path of the added programs.
void CWizardFlow::LoadConfigFromWeb()
{
    KMETHOD_BEGIN(L"CWizardFlow::LoadConfigFromWeb")
    if (m_urlOverride.empty())
        m_urlOverride = m_config.GetUpdateServerXMLConfigURL(true);
    if (!m_webConfig)
        m_webConfig = std::make_unique<CKWebUpdateConfig>(true, L"Valdor Cirrus Update Manager");
    m_webConfig->StartConfigDownload(this, m_urlOverride);
    KMETHOD_END
}

void CWizardFlow::OnConfigDownloaded(const std::wstring& xml)
{
    KLOGGED_BEGIN(L"CWizardFlow::OnConfigDownloaded")
    // The install configuration belongs to the window thread: only the text crosses over.
    {
        std::lock_guard<std::mutex> lock(m_webLock);
        if (!m_webCheckRunning)
            return;
        m_webText = xml;
    }
    // Posted, not sent, so this thread does not wait for the window. A wParam of 0 reports empty
    // text.
    if (HWND window = m_installer.GetTargetWindow())
        ::PostMessageW(window, WM_KWEBCONFIG_READY, xml.empty() ? 0 : 1, 0);
    KLOGGED_END
}

void CWizardFlow::OnWebConfigReady(WPARAM wParam)
{
    Guarded(L"CWizardFlow::OnWebConfigReady", [&] {
        std::wstring text;
        {
            std::lock_guard<std::mutex> lock(m_webLock);
            if (!m_webCheckRunning)
                return; // the check was cancelled before this arrived
            text.swap(m_webText);
        }
        if (wParam && !text.empty())
        {
            // The rows on the screen observe records that the new selection replaces.
            m_window.ReleaseSelectionRows();
            m_config.AddProgramConfigs(text, Web, m_nwaAccepted,
                                       CKFileUtilities::GetPathFromFilename(m_urlOverride));
            // Built only after AddProgramConfigs, since the selection is made from m_config, and
            // before the view is rebuilt from it.
            m_selection = std::make_unique<CProgramSelection>(m_config, IsUninstall(), GetUILanguage());
            m_window.RebuildSelectionView();
            ShowLatestAlreadyInstalledMsgIfNeeded();
            SetProgramsInstalledState();
            SetStatusSize();
        }
        // Also done when no text came, or the wait dialog would stay open after a failed download.
        m_window.CloseWaitDialog(-1);
        if (!wParam && m_config.IsWebInstaller())
        {
            // A web installer without its server has nothing to install: a failed run.
            m_failed = m_failed || m_unattended;
            m_window.ShowMessageBox(GetString(L"ids-server-not-avail"),
                                    GetString(L"ids-server-not-avail-capt"), CWizardWindow::MbOk,
                                    CWizardWindow::IconStop);
            EndDialog(IDCANCEL);
        }
    });
}

void CWizardFlow::ShowLatestAlreadyInstalledMsgIfNeeded()
{
    KMETHOD_BEGIN(L"CWizardFlow::ShowLatestAlreadyInstalledMsgIfNeeded")
    if (IsUninstall() || (m_selection && m_selection->GetVisibleCount() > 0))
        return;
    m_window.ShowMessageBox(GetString(L"ids-no-updates-avail"), GetString(L"ids-no-updates-avail-capt"),
                            CWizardWindow::MbOk, CWizardWindow::IconInformation);
    EndDialog(IDCANCEL);
    KMETHOD_END
}
