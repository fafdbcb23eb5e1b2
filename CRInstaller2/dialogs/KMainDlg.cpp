/*
 * Runs the wizard's main window: it creates and switches the views, lays out the button row and
 * passes clicks and the installer's and downloader's messages on to CWizardFlow, which decides
 * what happens next. OnInitDialog fills the shared view context before it starts the flow, because
 * the views are created with that context. Views are made by GetViewWnd on first use and kept
 * afterwards. User actions mostly run inside Guard, which hands a CKException to ReportError.
 */
#include "KMainDlg.h"
#include "KWindowBoundary.h"
#include "KStartupIdle.h"
#include <commctrl.h>
#include "KComboBox.h"
#include "KDialogAppeareaceDef.h"
#include "KInstallSelectView.h"
#include "KInstallingView.h"
#include "KLangSelView.h"
#include "KLanguageCodes.h"
#include "KLock.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KProgramListView.h"
#include "KStaticTextCtrl.h"
#include "KTextView.h"
#include "KWaitDialog.h"
#include "KWindowServices.h"

// The flow receives this window while it is still under construction. The caption's callbacks
// capture the window and reach the flow when they are called, not here.
CMainDlg::CMainDlg(InstallMode mode, CKInstallConfig& config, CViewBase::Context& viewContext)
    : m_mode(mode), m_config(config), m_viewContext(viewContext),
      m_map(L"main-dialog", {{IdCmd1, L"cmd1"},
                             {IdCmd2, L"cmd2"},
                             {IdBack, L"back"},
                             {IdStatus, L"status"},
                             {IdDriveLabel, L"title-sel-drive"},
                             {IdDriveList, L"combo-drive"}}),
      m_flow(std::make_unique<CWizardFlow>(mode, config, *this)),
      m_mainCaption([this](const std::wstring& id) { return m_flow->GetString(id); },
                    [this] { return GetHelpFile(); }, [this] { ShowHelp(); })
{
    m_flow->SetSetupConfigPath(L"SetupConfig.xml");
    m_rightToLeft = CViewBase::IsRightToLeftLanguage(GetCurrentLanguageCode());
    SetRightToLeft(m_rightToLeft, m_rightToLeft);
    // Scanned while the window is made; an uninstall shows no drive list.
    if (m_mode == InstallMode::Install)
        m_drives.StartScan();
    // Shown on the program selection only, and a combo box is among the dearest controls to make
    // (its list is a window of its own on the desktop): made when first shown.
    DeferItem(IdDriveList);
}

CMainDlg::~CMainDlg()
{
    // The context is held by reference and can outlive this window, so its pointers back are
    // cleared, but not when it already belongs to another window.
    if (m_viewContext.window == this)
        m_viewContext.ClearHost();
}

CMainDlg* CMainDlg::FromWindow(HWND wnd)
{
    if (!wnd || !::IsWindow(wnd))
        return nullptr;
    // The window's DWLP_USER slot must hold a CKDialogBase pointer or zero. The cast gives null
    // for zero and for a dialog of another class.
    return dynamic_cast<CMainDlg*>(reinterpret_cast<CKDialogBase*>(::GetWindowLongPtrW(wnd, DWLP_USER)));
}

void CMainDlg::SetStartupLanguage(const std::wstring& code)
{
    // Kept here as well as in the flow, because the language view does not exist yet. GetViewWnd
    // passes it on when it creates that view, so a later change does not reach the view.
    m_startupLanguage = code;
    m_flow->SetStartupLanguage(code);
}

void CMainDlg::Guard(const wchar_t* name, const std::function<void()>& body)
{
    KWindowBoundary::Action(name, body, [this](const CKException& e) { ReportError(e); });
}

void CMainDlg::SetUnattended(bool unattended)
{
    m_flow->SetUnattended(unattended);
    // This covers the shadow; the window itself is kept hidden in the WM_WINDOWPOSCHANGING
    // handler.
    SetShadowWanted(!unattended);
}

void CMainDlg::EndFailedRun()
{
    KLOGGED_BEGIN(L"CMainDlg::EndFailedRun")
    Log(KLOG_ERROR, L"The unattended run ends after an error.\n");
    // The failure is recorded before any dialog is closed, so it is already set when the modal
    // call returns.
    m_flow->MarkFailed();
    CloseWaitDialog(IDCANCEL);
    EndDialog(IDCANCEL);
    KLOGGED_END
}

BOOL CMainDlg::OnInitDialog()
{
    KMETHOD_BEGIN(L"CMainDlg::OnInitDialog")
    // What the views share with this window.
    CViewBase::Context& context = m_viewContext;
    // Everything here must be set before m_flow->Start() below, which may bring up the first view.
    // The callbacks capture this window and so must not be used after it is gone; the destructor
    // clears the context.
    context.appearance = GetAppearance();
    context.flow = m_flow.get();
    context.window = this;
    context.config = &m_config;
    context.tooltip = &m_mainCaption.GetToolTip();
    context.mainWindow = m_hWnd;
    context.helpFile = [this] { return GetHelpFile(); };
    context.reportError = [this](const CKException& e) { ReportError(e); };

    auto status = std::make_unique<CKStaticTextCtrl>();
    status->SubclassWindow(GetDlgItem(IdStatus));
    // A plain pointer without ownership: the control moves into m_ownControls below, and its
    // address stays the same.
    m_status = status.get();
    auto label = std::make_unique<CKStaticTextCtrl>();
    label->SubclassWindow(GetDlgItem(IdDriveLabel));
    m_ownControls.push_back(std::move(status));
    m_ownControls.push_back(std::move(label));
    SetStatusText(m_flow->GetString(L"ids-copyright"), false);

    const HINSTANCE module = ::GetModuleHandleW(nullptr);
    // The small one first: a large icon set while there is no small one is copied down to one.
    if (auto small =
            HICON(::LoadImageW(module, MAKEINTRESOURCEW(128), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                               ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR | LR_SHARED)))
        ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, LPARAM(small));
    // Both icons are loaded with LR_SHARED, so the system owns them and they must not be destroyed
    // here.
    if (auto big =
            HICON(::LoadImageW(module, MAKEINTRESOURCEW(128), IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                               ::GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR | LR_SHARED)))
        ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, LPARAM(big));
    ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, ::GetWindowLongW(m_hWnd, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);

    if (m_mode == InstallMode::Install)
        FillDriveList();

    m_mainCaption.LoadPictures(GetAppearance());
    CKDialog<CMainDlg>::OnInitDialog();

    m_buttonBar.SetTextSource([this](const std::wstring& id) { return m_flow->GetString(id); });
    // The order runs from the outer edge inwards, as the bar expects. Each button lists all the
    // texts it may show, so that later changes of text need no new width; the install or uninstall
    // text is settled by the mode.
    m_buttonBar.SetButtons({{GetDlgItem(IdCmd2), {L"ids-cancel", L"ids-no", L"ids-finish"}},
                            {GetDlgItem(IdCmd1),
                             {L"ids-next", L"ids-yes-forward",
                              m_mode == InstallMode::Uninstall ? L"ids-uninstall" : L"ids-install"}},
                            {GetDlgItem(IdBack), {L"ids-btn-back"}}});
    m_buttonBar.Attach(GetDlgItem(IdStatus));
    LayoutButtons();

    m_mainCaption.CreateToolTip(m_hWnd, GetAppearance());
    m_flow->GetInstaller().SetTargetWindow(m_hWnd);
    CenterWindow();

    // The views take the client area above the button row.
    ::GetClientRect(m_hWnd, &m_viewRect);
    RECT button{};
    ::GetWindowRect(GetDlgItem(IdCmd1), &button);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&button), 2);
    // Leaves the same gap above the buttons as below them. With a client height of 400 and a
    // button from 360 to 385, the gap is 15 and the views end at 345. The buttons must have been
    // laid out before this.
    m_viewRect.bottom = button.top - (m_viewRect.bottom - button.bottom);

    // Must precede Start: SetActiveView ignores a request for the view that is already active, and
    // None makes the first real view count as a change.
    m_activeView = WizardView::None;
    m_flow->Start();
    LayoutStatusAndDrive();
    // The lock is optional, and is held until the window is set up and the flow has started.
    if (m_instanceLock)
        m_instanceLock->Unlock();
    ::SetTimer(m_hWnd, StartupIdleTimer, 0, nullptr);
    return TRUE;
    KMETHOD_END
}

bool CMainDlg::ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    KMETHOD_BEGIN(L"CMainDlg::ProcessWindowMessage")
    result = 0;
    switch (message)
    {
    case WM_WINDOWPOSCHANGING:
        // Whoever asks to show it: an unattended run shows no window.
        if (m_flow->IsUnattended())
            reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
        // Not reported as handled, so that default processing goes on with the changed flags.
        return false;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // These are the standard dialog ids, IDOK (1) to IDCLOSE (8). Escape, for instance,
        // arrives as IDCANCEL (2). They all ask to close, whereas the wizard's buttons have ids of
        // their own.
        if (id >= 1 && id <= 8)
            return OnClose(id);
        if (id == IDHELP)
        {
            OnHelpKey();
            return true;
        }
        if (id == IdCmd1 && code == BN_CLICKED)
            Guard(L"CMainDlg::OnButton1", [&] { m_flow->OnButton1(); });
        else if (id == IdCmd2 && code == BN_CLICKED)
            Guard(L"CMainDlg::OnButton2", [&] { m_flow->OnButton2(); });
        else if (id == IdBack && code == BN_CLICKED)
            Guard(L"CMainDlg::OnButtonBack", [&] { m_flow->OnButtonBack(); });
        else if (id == IdDriveList && code == CBN_SELCHANGE)
            m_flow->OnDriveChanged();
        else
            return false;
        return true;
    }
    case WM_HELP:
        OnHelpKey();
        result = TRUE;
        return true;
    case WM_MOUSEWHEEL:
        return OnMouseWheel(wParam, lParam);
    case WM_DESTROY:
        OnDestroy();
        return false;
    case WM_KBECOME_VISIBLE:
        OnBecomeVisible();
        return true;
    case WM_TIMER:
        // The timer set in OnInitDialog fires after the messages already posted have been handled,
        // which marks the end of start-up. It is stopped at once so that the signal is given a
        // single time.
        if (wParam != StartupIdleTimer)
            return false;
        ::KillTimer(m_hWnd, StartupIdleTimer);
        CKStartupIdle::Signal();
        return true;
    case WM_KINSTALL_STARTED:
    case WM_KINSTALL_PROGRESS:
    case WM_KINSTALL_FINISHED:
    case WM_KDOWNLOAD_STARTED:
    case WM_KDOWNLOAD_PROGRESS:
    case WM_KDOWNLOAD_FINISHED:
    case WM_KALL_FINISHED:
    case WM_KWEBCONFIG_READY:
        return m_flow->HandleMessage(message, wParam, lParam);
    default:
        return false;
    }
    KMETHOD_END
}

bool CMainDlg::OnClose(int id)
{
    // Stays true when the flow raises an error, so a failed close request still counts as handled
    // and no default closing follows.
    bool handled = true;
    Guard(L"CMainDlg::OnClose", [&] { handled = m_flow->OnClose(id); });
    return handled;
}

void CMainDlg::OnDestroy()
{
    Guard(L"CMainDlg::OnDestroy", [&] {
        // The installer is detached from the window first, so that it no longer targets a handle
        // that is about to become invalid while the flow shuts down.
        m_flow->GetInstaller().SetTargetWindow(nullptr);
        m_flow->OnDestroy();
    });
}

void CMainDlg::OnHelpKey()
{
    // Relies on the order of the WizardView values; before the licence the key does nothing,
    // although it still counts as handled.
    if (m_activeView >= WizardView::Licence && m_activeView <= WizardView::Installing)
        ShowHelp();
}

bool CMainDlg::OnMouseWheel(WPARAM wParam, LPARAM lParam)
{
    CProgramListHost* host = nullptr;
    if (m_activeView == WizardView::Selection)
        host = m_selectView.get();
    else if (m_activeView == WizardView::Installing)
        host = m_installingView.get();
    // Without a program list in the active view the result is false, and the wheel message gets
    // its default handling.
    return host && host->ForwardMouseWheel(wParam, lParam);
}

void CMainDlg::OnBecomeVisible()
{
    // Making the window topmost and then taking that back raises it above the other windows
    // without keeping it there.
    KMETHOD_BEGIN(L"CMainDlg::OnBecomeVisible")
    ::ShowWindow(m_hWnd, SW_RESTORE);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    KMETHOD_END
}

CViewBase* CMainDlg::GetViewWnd(WizardView index)
{
    KMETHOD_BEGIN(L"CMainDlg::GetViewWnd")
    CViewBase* view = nullptr;
    switch (index)
    {
    case WizardView::Language:
        if (!m_langView)
        {
            m_langView = std::make_unique<CLangSelView>(m_viewContext);
            m_langView->SetStartupLanguage(m_startupLanguage);
        }
        view = m_langView.get();
        break;
    // Three pages share one text view, so moving between them changes no window; SetActiveView
    // allows for this.
    case WizardView::Welcome:
    case WizardView::Licence:
    case WizardView::Nwa:
        if (!m_textView)
            m_textView = std::make_unique<CTextView>(m_viewContext);
        view = m_textView.get();
        break;
    case WizardView::Selection:
        if (!m_selectView)
            m_selectView =
                std::make_unique<CInstallSelectView>(m_viewContext, m_mode == InstallMode::Uninstall);
        view = m_selectView.get();
        break;
    case WizardView::Installing:
        if (!m_installingView)
            m_installingView =
                std::make_unique<CInstallingView>(m_viewContext, m_mode == InstallMode::Uninstall);
        view = m_installingView.get();
        break;
    default:
        return nullptr;
    }
    // The object and its window are checked separately, so a view whose window is gone gets a new
    // one. The configuration is set before the window is made, and Refresh runs once the view has
    // its final size.
    if (!view->GetHwnd())
    {
        view->SetInstallConfig(&m_config);
        view->Create(m_hWnd);
        ::SetWindowPos(view->GetHwnd(), nullptr, m_viewRect.left, m_viewRect.top,
                       m_viewRect.right - m_viewRect.left, m_viewRect.bottom - m_viewRect.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        view->Refresh();
    }
    return view;
    KMETHOD_END
}

void CMainDlg::SetActiveView(WizardView index)
{
    KMETHOD_BEGIN(L"CMainDlg::SetActiveView")
    if (index == m_activeView)
        return;
    CViewBase* old = GetViewWnd(m_activeView);
    CViewBase* view = GetViewWnd(index);
    // Changed after both views have been obtained: if creating the new one raises, the old view is
    // still the active one.
    m_activeView = index;
    m_mainCaption.UpdateThirdButton(m_activeView, GetCaption());
    // From the licence to the next text page both pointers are the same, and hiding the old view
    // would only make the window flicker.
    if (old && old != view && old->GetHwnd())
        ::ShowWindow(old->GetHwnd(), SW_HIDE);
    if (view && view->GetHwnd())
        ::ShowWindow(view->GetHwnd(), SW_SHOW);
    // Back is offered from Welcome to Selection during an install: not on the language page, not
    // while installing, and never in an uninstall.
    ShowButton(Back, m_mode == InstallMode::Install && index >= WizardView::Welcome &&
                         index <= WizardView::Selection);
    KMETHOD_END
}

std::wstring CMainDlg::GetHelpFile() const
{
    KMETHOD_BEGIN(L"CMainDlg::GetHelpFile")
    return m_helpFile.Get(GetHelpLanguageCode(m_flow->GetUILanguage()));
    KMETHOD_END
}

void CMainDlg::ShowHelp()
{
    Guard(L"CMainDlg::ShowHelp", [&] {
        const std::wstring file = GetHelpFile();
        if (file.empty())
            return;
        // The topic depends on the mode, not on the active view. If it cannot be opened, the help
        // file is opened without a topic.
        const DWORD_PTR context = m_mode == InstallMode::Uninstall ? 2010 : 2000;
        if (!CKWindowServices::OpenHelp(m_hWnd, file, 0x000F /* HH_HELP_CONTEXT */, context))
            CKWindowServices::OpenHelp(m_hWnd, file, 0x0000 /* HH_DISPLAY_TOPIC */, 0);
    });
}

void CMainDlg::CC_OnCaptionButton(int code, POINT point)
{
    // Close and minimise keep the base class's behaviour; the third button may open a modal box or
    // the help, so its errors are caught by Guard.
    if (code != CKCustomCaption::Help)
    {
        CKDialog<CMainDlg>::CC_OnCaptionButton(code, point);
        return;
    }
    Guard(L"CMainDlg::CC_OnCaptionButton",
          [&] { m_mainCaption.OnThirdButton(m_activeView, m_hWnd, m_viewContext); });
}

std::wstring CMainDlg::CC_GetTooltipText(int code)
{
    return m_mainCaption.GetTooltipText(code);
}

void CMainDlg::CC_DrawButton(HDC dc, int code, int state, bool active, const RECT& rect)
{
    // False means that nothing was drawn, so the base class must draw the button or it would stay
    // blank.
    if (!m_mainCaption.DrawButton(dc, code, state, rect))
        CKDialog<CMainDlg>::CC_DrawButton(dc, code, state, active, rect);
}
