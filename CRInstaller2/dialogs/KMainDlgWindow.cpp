// The window operations the wizard's logic asks the main dialog for.
#include "KDialogAppeareaceDef.h"
#include "KInstallSelectView.h"
#include "KInstallingView.h"
#include "KLangSelView.h"
#include "KMainDlg.h"
#include "KAskWMPDlg.h"
#include "KComboBox.h"
#include "KLog.h"
#include "KMessageDialog.h"
#include "KMethodGuard.h"
#include "KProgramListView.h"
#include "KProgressMessageBox.h"
#include "KStaticTextCtrl.h"
#include "KTextView.h"
#include "KWaitDialog.h"
#include "KWindowServices.h"

// Carries out what the wizard asks of its window: swapping views, driving the command buttons and
// the status line, and running modal boxes. Button calls find their window through Item, which
// takes any value other than Cmd1 and Cmd2 as the back button. The selection view is released
// before its rows are replaced and rebuilt afterwards, with m_selectionReleased remembering in
// between whether it was the active view. RunWaitDialog and CloseWaitDialog share m_wait,
// m_waitClosedEarly and m_waitResult, so a close that comes before the dialog opens still counts.
HWND CMainDlg::Item(Button button) const
{
    switch (button)
    {
    case Cmd1:
        return GetDlgItem(IdCmd1);
    case Cmd2:
        return GetDlgItem(IdCmd2);
    default:
        return GetDlgItem(IdBack);
    }
}

void CMainDlg::DestroySelectionView()
{
    KMETHOD_BEGIN(L"CMainDlg::DestroySelectionView")
    if (!m_selectView)
        return;
    // Cleared first, so that m_activeView does not go on naming a view that is gone.
    if (m_activeView == WizardView::Selection)
        m_activeView = WizardView::None;
    m_selectView.reset();
    KMETHOD_END
}

void CMainDlg::ReleaseSelectionRows()
{
    KMETHOD_BEGIN(L"CMainDlg::ReleaseSelectionRows")
    // The view goes with its rows; it is made again from the new ones.
    m_selectionReleased = m_selectView && m_activeView == WizardView::Selection;
    // The flag has to be taken before this call, which clears both members it is computed from.
    DestroySelectionView();
    KMETHOD_END
}

// A view with a live window is set up again in place. One that was released while active is
// brought back as the active view, and one that was hidden or not made yet is left alone.
void CMainDlg::RebuildSelectionView()
{
    KMETHOD_BEGIN(L"CMainDlg::RebuildSelectionView")
    if (m_selectView && m_selectView->GetHwnd())
        m_selectView->Init();
    else if (m_selectionReleased)
    {
        SetActiveView(WizardView::Selection);
        LayoutStatusAndDrive();
    }
    // Otherwise a later rebuild without a release could pull the wizard back to the selection
    // page.
    m_selectionReleased = false;
    KMETHOD_END
}

// The result of GetViewWnd is dropped: the call is made for its effect, ahead of the unguarded
// uses of m_textView.
void CMainDlg::LoadTextDocument(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CMainDlg::LoadTextDocument")
    GetViewWnd(WizardView::Welcome);
    m_textView->SetScrollBar(false);
    m_textView->LoadFile(path);
    m_textView->PositionBrowser();
    KMETHOD_END
}

void CMainDlg::ShowInstallationFinished()
{
    KMETHOD_BEGIN(L"CMainDlg::ShowInstallationFinished")
    if (m_installingView)
        m_installingView->ShowFinishedState();
    KMETHOD_END
}

void CMainDlg::ShowRunningProgram(CKProgramConfig* program)
{
    KMETHOD_BEGIN(L"CMainDlg::ShowRunningProgram")
    if (m_installingView)
        m_installingView->ShowRunningProgram(program);
    KMETHOD_END
}

void CMainDlg::FocusSelectionView()
{
    // Only a focus that a disabled control would strand moves; a keyboard user ticking boxes in
    // the list keeps their place.
    HWND focus = ::GetFocus();
    // IsChild is false for the dialog window itself, so a focus on the bare dialog, on a foreign
    // window or nowhere also moves to the list.
    if (focus && ::IsWindowEnabled(focus) && ::IsChild(m_hWnd, focus))
        return;
    if (m_selectView && m_selectView->GetList() && m_selectView->GetList()->GetHwnd())
        ::SetFocus(m_selectView->GetList()->GetHwnd());
}

void CMainDlg::SyncSelectionRows()
{
    KMETHOD_BEGIN(L"CMainDlg::SyncSelectionRows")
    if (m_selectView && m_selectView->GetList() && m_selectView->GetList()->GetHwnd())
        m_selectView->GetList()->SyncRows();
    KMETHOD_END
}

bool CMainDlg::IsButtonVisible(Button button)
{
    // Reads the button's own style bit. IsWindowVisible would also say no whenever the dialog
    // around the button is hidden.
    return (::GetWindowLongW(Item(button), GWL_STYLE) & WS_VISIBLE) != 0;
}

// SW_SHOWNA shows the button without activating it.
void CMainDlg::ShowButton(Button button, bool show)
{
    ::ShowWindow(Item(button), show ? SW_SHOWNA : SW_HIDE);
}

void CMainDlg::EnableButton(Button button, bool enable)
{
    ::EnableWindow(Item(button), enable ? TRUE : FALSE);
}

void CMainDlg::SetButtonText(Button button, const std::wstring& stringId)
{
    ::SetWindowTextW(Item(button), m_flow->GetString(stringId).c_str());
}

// DM_SETDEFID takes the control's id, while WM_NEXTDLGCTL with TRUE takes its window handle. A
// hidden or disabled button still becomes the default but is not given the focus.
void CMainDlg::SetDefaultButton(Button button)
{
    const int id = ::GetDlgCtrlID(Item(button));
    ::SendMessageW(m_hWnd, DM_SETDEFID, WPARAM(id), 0);
    // The platform's focus move also gives the button its default look.
    if (::IsWindowVisible(Item(button)) && ::IsWindowEnabled(Item(button)))
        ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, WPARAM(Item(button)), TRUE);
}

void CMainDlg::SetWindowTitle(const std::wstring& stringId)
{
    ::SetWindowTextW(m_hWnd, m_flow->GetString(stringId).c_str());
    if (GetCaption().GetWindow())
        GetCaption().Paint();
}

void CMainDlg::SetStatusText(const std::wstring& text, bool warning)
{
    KMETHOD_BEGIN(L"CMainDlg::SetStatusText")
    HWND status = GetDlgItem(IdStatus);
    // The background's colour for static text is the starting value, which a warning keeps when
    // there is no appearance object to ask.
    COLORREF color = GetBackGround().TextColorFor(status, WM_CTLCOLORSTATIC);
    if (warning)
        if (CKDialogAppeareaceDef* app = GetAppearance())
            app->GetSkin().GetColor(L"c-status-warning", color);
    // The colour is in place before the text changes, so the repaint below does not draw the new
    // text in the old colour.
    m_statusColor = color;
    if (m_status)
        m_status->SetTextColor(color);
    ::SetWindowTextW(status, text.c_str());
    ::InvalidateRect(status, nullptr, TRUE);
    KMETHOD_END
}

void CMainDlg::SetDriveLabelText(const std::wstring& stringId)
{
    ::SetWindowTextW(GetDlgItem(IdDriveLabel), m_flow->GetString(stringId).c_str());
}

void CMainDlg::RefreshCaption(bool afterCommand)
{
    KMETHOD_BEGIN(L"CMainDlg::RefreshCaption")
    if (!GetCaption().GetWindow())
        return;
    if (afterCommand)
        GetCaption().Paint();
    else
        GetCaption().Refresh();
    KMETHOD_END
}

std::wstring CMainDlg::GetSkinText(const std::wstring& id)
{
    CKDialogAppeareaceDef* app = GetAppearance();
    // Empty both when there is no appearance object and when the skin lacks the id.
    return app ? app->GetSkin().GetString(id).value_or(std::wstring()) : std::wstring();
}

wchar_t CMainDlg::GetSelectedDrive()
{
    return m_drives.GetSelected();
}

std::wstring CMainDlg::GetSelectedLanguage()
{
    // Empty as long as the language view has not been made.
    return m_langView ? m_langView->GetSelectedLanguage() : std::wstring();
}

int CMainDlg::ShowMessageBox(const std::wstring& text, const std::wstring& caption, int buttons, int icon)
{
    KMETHOD_BEGIN(L"CMainDlg::ShowMessageBox")
    if (m_flow->IsUnattended())
    {
        // Nobody is there to click: the text goes to the log and the safe answer is taken.
        Log(icon == IconStop ? KLOG_ERROR : KLOG_WARNING, L"%s\n", text.c_str());
        // An OK box yields AnswerOk, a yes/no box AnswerNo and every other button set
        // AnswerCancel, so no question is agreed to.
        return buttons == MbOk ? AnswerOk : buttons == MbYesNo ? AnswerNo : AnswerCancel;
    }
    // While the window goes away the box stands on its own.
    HWND owner = m_hWnd && ::IsWindowVisible(m_hWnd) ? m_hWnd : nullptr;
    return KMessageBox(text, owner, caption, unsigned(buttons), unsigned(icon));
    KMETHOD_END
}

// Blocks until the dialog has closed. The caller gets the value handed to CloseWaitDialog when the
// program closed it, and IDCANCEL after the user's cancel or the time limit.
int CMainDlg::RunWaitDialog(const std::wstring& text, const std::wstring& title, const std::wstring& button)
{
    KMETHOD_BEGIN(L"CMainDlg::RunWaitDialog")
    CKWaitDialog wait;
    wait.m_message = text;
    wait.m_title = title;
    wait.m_buttonText = button;
    // Set before m_waitClosedEarly is read: a close from here on goes to the dialog, an earlier
    // one has left the flag. It points to a local, so it is cleared as soon as RunModal returns.
    m_wait = &wait;
    if (m_flow->IsUnattended())
    {
        // Nobody watches it and nobody can cancel it: it stays hidden and gives up in time.
        wait.SetHidden(true);
        wait.SetTimeLimit(UnattendedWaitLimitMs);
    }
    const bool closedEarly = m_waitClosedEarly;
    if (closedEarly)
        wait.Close(true); // ends as soon as it opens
    const INT_PTR result = wait.RunModal(m_hWnd);
    m_wait = nullptr;
    m_waitClosedEarly = false;
    if (result == -1)
        Log(KLOG_ERROR, L"The wait dialog could not be shown (error %u).\n", ::GetLastError());
    if (result == CKWaitDialog::TimedOut)
    {
        Log(KLOG_ERROR, L"\"%s\" did not end within %u s; the run goes on without it.\n", text.c_str(),
            unsigned(UnattendedWaitLimitMs / 1000));
        return IDCANCEL;
    }
    // Closed by the program (before or after it opened): its result; otherwise the user's cancel.
    // The result belongs to this dialog alone: the next one starts without it.
    const int closedWith = m_waitResult;
    // For example, CloseWaitDialog(IDOK) before the opening leaves IDOK and the flag. The dialog
    // then ends at once, IDOK is returned, and the next dialog starts from IDCANCEL.
    m_waitResult = IDCANCEL;
    return closedEarly || result == 1 ? closedWith : IDCANCEL;
    KMETHOD_END
}

// The result is stored before the close, because RunWaitDialog reads it once its modal loop ends.
// With no dialog open, the flag makes the next one end on opening.
void CMainDlg::CloseWaitDialog(int result)
{
    KMETHOD_BEGIN(L"CMainDlg::CloseWaitDialog")
    m_waitResult = result;
    if (m_wait)
        m_wait->Close(true);
    else
        m_waitClosedEarly = true;
    KMETHOD_END
}

void CMainDlg::RunProgressMessageBox(CKInstallStatus* status, const std::wstring& text,
                                     const std::wstring& caption)
{
    KMETHOD_BEGIN(L"CMainDlg::RunProgressMessageBox")
    CProgressMessageBox box;
    box.SetTitle(caption.empty() ? m_flow->GetString(L"ids-app-name") : caption);
    box.SetText(text);
    box.SetButtons(MB_OK);
    // OnInitDialog reads this, so it is set before DoModal. The status must not be null, as it is
    // used unchecked below.
    box.m_status = status;
    status->AddClient(&box);
    try
    {
        box.DoModal(m_hWnd);
    }
    catch (...)
    {
        // The box lives in this stack frame: if the status kept it after an exception, later
        // notifications would reach a destroyed object.
        status->RemoveClient(&box);
        throw;
    }
    status->RemoveClient(&box);
    KMETHOD_END
}

void CMainDlg::RunMediaPlayerPrompt()
{
    KMETHOD_BEGIN(L"CMainDlg::RunMediaPlayerPrompt")
    AskForMediaPlayer(m_viewContext, m_hWnd, [](const std::wstring& page) {
        if (!CKWindowServices::ShellOpen(nullptr, page))
            Log(KLOG_WARNING, L"The address could not be opened: %s\n", page.c_str());
    });
    KMETHOD_END
}

void CMainDlg::EndDialog(int result)
{
    Log(KLOG_INFO, L"The wizard ends with result %d.\n", result);
    // The base class has to be named: a plain EndDialog would find this method again and recurse
    // without end.
    if (!CKDialogBase::EndDialog(INT_PTR(result)))
        Log(KLOG_ERROR, L"The wizard could not end (error %u).\n", ::GetLastError());
}

void CMainDlg::ReportError(const CKException& e)
{
    CKDialogBase::ReportError(e);
}
