#pragma once
#include "KInstallMode.h"
#include "KInstallPlan.h"
#include "KProgramSelection.h"
#include "KSoftwareInstallerUI.h"
#include "KWebUpdateConfig.h"
#include "KWebUpdateConfigCallback.h"
#include "KWizardWindow.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CKException;
class CKInstallConfig;

// The installer wizard's state machine: which view is shown, what the buttons do and say, how
// checking a program checks what it needs, the run list handed to the software installer, the
// update check, cancelling and finishing. It acts on the screen only through its window.
class CWizardFlow : public CKWebUpdateConfigCallback
{
public:
    enum Command : int
    {
        CmdExit = 7,
        CmdDeclineEula = 8,
        CmdLanguage = 9,
        CmdLanguageChosen = 10,
        CmdEula = 11,
        CmdEulaAccepted = 12,
        CmdNwaAccepted = 13,
        CmdNwaDeclined = 14,
        CmdInstall = 15,
        CmdCancelInstall = 16,
        CmdFinish = 17,
    };
    // Bytes available to the caller on a drive ("X:"); 0 is the drive with the program files.
    using FreeSpaceQuery = CInstallPlan::FreeSpaceQuery;

    CWizardFlow(InstallMode mode, CKInstallConfig& config, CWizardWindow& window);
    virtual ~CWizardFlow();
    CWizardFlow(const CWizardFlow&) = delete;
    CWizardFlow& operator=(const CWizardFlow&) = delete;

    // Start-up settings, given before Start.
    void SetUnattended(bool unattended) { m_unattended = unattended; }
    bool IsUnattended() const { return m_unattended; }
    void SetNoRestart(bool noRestart) { m_noRestart = noRestart; }
    void SetStartupLanguage(const std::wstring& code) { m_startupLanguage = code; }
    void SetURLOverride(const std::wstring& url) { m_urlOverride = url; }
    const std::wstring& GetURLOverride() const { return m_urlOverride; }
    // The media file reloaded on every activation of the program selection.
    void SetSetupConfigPath(const std::wstring& path) { m_setupConfigPath = path; }
    void SetFreeSpaceQuery(FreeSpaceQuery query) { m_freeSpace = std::move(query); }

    // The end of the window's initialisation.
    void Start();
    // The buttons; each acts only while its button is visible.
    void OnButton1();
    void OnButton2();
    void OnButtonBack();
    void OnButtonCmd(int code);
    // Routes the messages of other threads; false for any other message.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnAllFinished();
    void OnWebConfigReady(WPARAM wParam);
    void OnInstallStarted(int index);
    // Escape, the close button and the other dialog commands; true when swallowed or handled.
    bool OnClose(int commandId);
    void OnDestroy();
    void OnDriveChanged();
    // A row's own setup, started from its custom-installation link. Until it ends the wizard is
    // busy: no other setup starts, no view changes and nothing closes it.
    void StartCustomInstall(CProgramRow& row);
    bool IsCustomInstallRunning() const { return m_customRow != nullptr; }

    // Towards the views.
    void SetDependenciesSelectState(CKProgramConfig* program, bool checked);
    void SetStatusSize();
    void UpdateInstallButtonState();
    int GetProgramViewCount() const;
    CProgramRow* GetProgramView(int index) const;
    CProgramSelection* GetSelection() const { return m_selection.get(); }
    void SetStatusText(const std::wstring& text, bool warning);
    bool IsRebootRequired() const;
    // An unattended run that could not do its work, or a program of the run that failed or was
    // cancelled.
    bool HasFailures() const;
    void MarkFailed() { m_failed = true; }
    const std::vector<int>& GetRunList() const { return m_runList; }
    CKSoftwareInstallerUI& GetInstaller() { return m_installer; }

    // The state.
    InstallMode GetMode() const { return m_mode; }
    bool IsUninstall() const { return m_mode == InstallMode::Uninstall; }
    WizardView GetActiveView() const { return m_activeView; }
    int GetCmd1() const { return m_cmd1; }
    int GetCmd2() const { return m_cmd2; }
    bool IsNWAAccepted() const { return m_nwaAccepted; }
    bool IsInstallationStarted() const { return m_installationStarted; }

    uint64_t GetInstSize() const;
    uint64_t GetFreeDiskSpace() const;
    // A skin text with every "\n" turned into a line feed.
    std::wstring GetString(const std::wstring& id) const;
    std::wstring GetUILanguage() const;

    // The update download's thread: the text is handed to the window thread, which merges it.
    void OnConfigDownloaded(const std::wstring& xml) override;

protected:
    // Commands.
    void ShowView(WizardView index);
    void ApplyLanguage(const std::wstring& code);
    void ShowLanguageView();
    void ShowWelcome();
    void ShowEula();
    void ShowNwa();
    bool ActivateSelectProgramsView();
    void StartInstallCommand();
    void CancelInstallation();
    void Finish();
    void EndDialog(int result);
    // The custom installation has ended: its restart is kept, the buttons work again.
    void EndCustomInstall();

    // Selection and the run list, planned on the rows as they are now.
    CInstallPlan Plan() const;
    void SetProgramsInstalledState();
    bool PrepareRunningProgramsList(bool uninstall);
    // Tells the user of the first conflict of the run list; false when there is one.
    bool CheckConflicts();
    // Programs of the run list need ones that are not offered: told to the user.
    void ReportMissingDependencies(const std::vector<CInstallPlan::Missing>& missing);

    // The update check.
    bool CheckUpdatesFromWeb();
    bool ShouldCheckForUpdates();
    void LoadConfigFromWeb();
    void ShowLatestAlreadyInstalledMsgIfNeeded();

    // Finishing.
    void UpdateUserIgnoredUpdateList();
    void LogRunResults() const;
    void RunAutoRunPrograms();
    bool StartAutoRun(CKProgramConfig* program, const std::wstring& arguments);

    // A handler's error: logged and shown; the wizard keeps its state.
    void ReportError(const CKException& e);
    void Guarded(const wchar_t* name, const std::function<void()>& body);

    InstallMode m_mode;
    CKInstallConfig& m_config;
    CWizardWindow& m_window;

    bool m_unattended = false;
    bool m_noRestart = false;
    WizardView m_activeView = WizardView::None;
    int m_cmd1 = CmdLanguageChosen;
    int m_cmd2 = CmdExit;
    bool m_nwaAccepted = true;
    bool m_installationStarted = false;
    bool m_ended = false;
    bool m_failed = false;
    // The row whose custom installation runs, and whether one asked for a restart.
    CProgramRow* m_customRow = nullptr;
    bool m_customRestart = false;
    std::vector<int> m_runList;
    std::unique_ptr<CProgramSelection> m_selection;

    std::wstring m_startupLanguage;
    std::wstring m_urlOverride;
    std::wstring m_setupConfigPath;
    FreeSpaceQuery m_freeSpace;

    // The verified update text waiting for the window thread; the only state shared with the
    // download's thread.
    std::mutex m_webLock;
    std::wstring m_webText;
    bool m_webCheckRunning = false;

    CKSoftwareInstallerUI m_installer;
    std::unique_ptr<CKWebUpdateConfig> m_webConfig;
};
