#pragma once
#include "KInstallMode.h"
#include "KWindowMessages.h"
#include "KDriveList.h"
#include "KHelpFileLookup.h"
#include "KButtonBar.h"
#include "KMainCaption.h"
#include "KDialog.h"
#include "KNameMap.h"
#include "KViewBase.h"
#include "KWizardFlow.h"
#include "KWizardWindow.h"
#include "KMainDlgIds.h"
#include <memory>
#include <string>

class CInstallSelectView;
class CInstallingView;
class CKInstallConfig;
class CKLock;
class CKStaticTextCtrl;
class CKWaitDialog;
class CLangSelView;
class CTextView;

// The installer's one top-level window: the wizard's views above a row of three buttons, the status
// line and the target-drive list. The wizard's decisions are the flow's; this window carries out
// its window operations.
class CMainDlg : public CKDialog<CMainDlg>, public CWizardWindow
{
public:
    enum
    {
        IDD = IDD_MAIN_DLG
    };
    enum : int
    {
        IdCmd1 = IDC_MAIN_CMD1,
        IdCmd2 = IDC_MAIN_CMD2,
        IdBack = IDC_MAIN_BACK,
        IdStatus = IDC_MAIN_STATUS,
        IdDriveLabel = IDC_MAIN_DRIVE_LABEL,
        IdDriveList = IDC_MAIN_DRIVE_LIST,
    };
    // Fires once the first view has been drawn (timers come after all painting).
    static const UINT_PTR StartupIdleTimer = 0x4B49;

    // mode: 0 install, 1 uninstall. The window fills in its part of the views' context (its window,
    // the flow, the tooltip, the error handler) and clears the context when it goes.
    CMainDlg(InstallMode mode, CKInstallConfig& config, CViewBase::Context& viewContext);
    ~CMainDlg() override;

    // The main dialog that made the window, or null.
    static CMainDlg* FromWindow(HWND wnd);

    CWizardFlow& GetFlow() { return *m_flow; }
    // Start-up settings, given before the modal run.
    // An unattended run's window is never shown, nor anything it opens.
    void SetUnattended(bool unattended);
    // An unattended run's error: the wait dialog and the wizard end, and the run counts as failed.
    void EndFailedRun();
    void SetStartupLanguage(const std::wstring& code);
    // The single-instance lock start-up holds; released once the window is initialised.
    void SetInstanceLock(CKLock* lock) { m_instanceLock = lock; }

    // Views 1 to 6, created on first use; null for any other index.
    CViewBase* GetViewWnd(WizardView index);
    void SetActiveView(WizardView index);
    WizardView GetActiveView() const { return m_activeView; }
    const RECT& GetViewRect() const { return m_viewRect; }
    CLangSelView* GetLangSelView() const { return m_langView.get(); }
    CTextView* GetTextView() const { return m_textView.get(); }
    CInstallSelectView* GetSelectView() const { return m_selectView.get(); }
    CInstallingView* GetInstallingView() const { return m_installingView.get(); }
    ButtonBar& GetButtonBar() { return m_buttonBar; }

    // The help file for the current language; empty when there is none.
    std::wstring GetHelpFile() const;
    void ShowHelp();
    // The third caption button: About in views 1 and 2 and whenever there is no help file.
    bool IsThirdCaptionButtonAbout() const { return m_mainCaption.IsThirdButtonAbout(); }
    void OnBecomeVisible();
    // The drive list: every removable or fixed drive whose volume can be read; the program files'
    // drive selected.
    void FillDriveList();

    // The window operations of the wizard.
    HWND GetMessageWindow() override { return m_hWnd; }
    void ShowView(WizardView index) override { SetActiveView(index); }
    void DestroySelectionView() override;
    void ReleaseSelectionRows() override;
    void RebuildSelectionView() override;
    void LoadTextDocument(const std::wstring& path) override;
    void ShowInstallationFinished() override;
    void ShowRunningProgram(CKProgramConfig* program) override;
    void FocusSelectionView() override;
    void SyncSelectionRows() override;
    bool IsButtonVisible(Button button) override;
    void ShowButton(Button button, bool show) override;
    void EnableButton(Button button, bool enable) override;
    void SetButtonText(Button button, const std::wstring& stringId) override;
    void SetDefaultButton(Button button) override;
    void SetWindowTitle(const std::wstring& stringId) override;
    void SetStatusText(const std::wstring& text, bool warning) override;
    void SetDriveLabelText(const std::wstring& stringId) override;
    void LayoutStatusAndDrive() override;
    void RefreshCaption(bool afterCommand) override;
    void ApplyLanguage(const std::wstring& code) override;
    std::wstring GetSkinText(const std::wstring& id) override;
    wchar_t GetSelectedDrive() override;
    std::wstring GetSelectedLanguage() override;
    int ShowMessageBox(const std::wstring& text, const std::wstring& caption, int buttons, int icon) override;
    int RunWaitDialog(const std::wstring& text, const std::wstring& title,
                      const std::wstring& button) override;
    void CloseWaitDialog(int result) override;
    void RunProgressMessageBox(CKInstallStatus* status, const std::wstring& text,
                               const std::wstring& caption) override;
    void RunMediaPlayerPrompt() override;
    void EndDialog(int result) override;
    void ReportError(const CKException& e) override;

    const CNameMap* GetNameMap() const override { return &m_map; }

protected:
    BOOL OnInitDialog() override;
    bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnDeferredItemMade(HWND item) override;
    void CC_OnCaptionButton(int code, POINT point) override;
    std::wstring CC_GetTooltipText(int code) override;
    void CC_DrawButton(HDC dc, int code, int state, bool active, const RECT& rect) override;

private:
    HWND Item(Button button) const;
    void OnDestroy();
    bool OnClose(int id);
    void OnHelpKey();
    bool OnMouseWheel(WPARAM wParam, LPARAM lParam);
    void CenterWindow();
    void SetTextDirection(bool rightToLeft);
    void LayoutButtons();
    bool IsRightToLeft() const;
    void Guard(const wchar_t* name, const std::function<void()>& body);
    // How long an unattended run waits for the update check before it goes on without it.
    static const UINT UnattendedWaitLimitMs = 300000;

    InstallMode m_mode;
    CKInstallConfig& m_config;
    CViewBase::Context& m_viewContext;
    CNameMap m_map;
    std::unique_ptr<CWizardFlow> m_flow;
    CKLock* m_instanceLock = nullptr;
    std::wstring m_startupLanguage;

    WizardView m_activeView = WizardView::None;
    RECT m_viewRect{};

    // The caption buttons and the views' tooltip.
    CMainCaption m_mainCaption;
    ButtonBar m_buttonBar;
    CKStaticTextCtrl* m_status = nullptr;
    CDriveList m_drives;
    mutable CHelpFileLookup m_helpFile;
    std::vector<std::unique_ptr<class CKSubclassWnd>> m_ownControls;
    COLORREF m_statusColor = 0;
    bool m_rightToLeft = false;
    bool m_directionChanged = false; // the writing direction changed since the window was made

    bool m_selectionReleased = false;
    CKWaitDialog* m_wait = nullptr;
    bool m_waitClosedEarly = false;
    int m_waitResult = 0;

    // Last, so that they go first: the views use the flow, the tooltip and the window.
    std::unique_ptr<CLangSelView> m_langView;
    std::unique_ptr<CTextView> m_textView;
    std::unique_ptr<CInstallSelectView> m_selectView;
    std::unique_ptr<CInstallingView> m_installingView;
};
