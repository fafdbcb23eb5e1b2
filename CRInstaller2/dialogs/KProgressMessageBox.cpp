/*
 * Feeds a setup's progress into an open message box. OnInitDialog publishes the window handles and
 * then catches up with the status once, since earlier notifications found no window. Later ones
 * rewrite the text or send WM_KPMB_END, which ends the dialog on the window's own thread.
 */
#include "KProgressMessageBox.h"
#include "KMethodGuard.h"
#include "KProgramConfig.h"

CProgressMessageBox::CProgressMessageBox(int templateId, int textId, int pictureId, int buttonA, int buttonB,
                                         int buttonC)
    : CKMessageDialog(templateId, textId, pictureId, buttonA, buttonB, buttonC)
{
}

// With 600 ticks and a progress of 0.25 this gives 600 * 0.75 / 10 = 45 seconds; the cast drops
// any fraction.
int CProgressMessageBox::RemainingSeconds(const CKInstallStatus* status)
{
    KMETHOD_BEGIN(L"CProgressMessageBox::RemainingSeconds")
    const CKProgramConfig* program = status ? status->GetProgramConfig() : nullptr;
    if (!program)
        return -1;
    // A setup tick is one polling pass of about 100 ms.
    return int(double(program->GetSetupProgTickCount()) * (1.0 - double(status->GetProgress())) / 10.0);
    KMETHOD_END
}

BOOL CProgressMessageBox::OnInitDialog()
{
    KMETHOD_BEGIN(L"CProgressMessageBox::OnInitDialog")
    const BOOL focus = CKMessageDialog::OnInitDialog();
    m_liveText = GetTextWindow();
    m_liveDialog = m_hWnd;
    if (m_status)
    {
        IS_OnStatusProgress(m_status);
        // A setup that ended before the window existed has nobody left to close the box.
        if (!m_status->IsBusy())
            EndDialog(IDOK);
    }
    return focus;
    KMETHOD_END
}

void CProgressMessageBox::IS_OnStatusProgress(CKInstallStatus* status)
{
    KLOGGED_BEGIN(L"CProgressMessageBox::IS_OnStatusProgress")
    HWND text = m_liveText;
    const int seconds = RemainingSeconds(status);
    if (!text || seconds < 0 || seconds == m_lastSeconds)
        return;
    // Remembered so that further ticks within the same second leave the text alone.
    m_lastSeconds = seconds;
    // Starts from m_text each time, because the text on screen no longer holds the marks to
    // replace.
    std::wstring shown = m_text;
    const std::wstring number = std::to_wstring(seconds);
    // The search resumes behind the inserted number; 6 is the length of "[TIME]".
    for (size_t pos = shown.find(L"[TIME]"); pos != std::wstring::npos;
         pos = shown.find(L"[TIME]", pos + number.size()))
        shown.replace(pos, 6, number);
    // From an engine thread this waits until the window's thread has set the text.
    SetWindowTextW(text, shown.c_str());
    KLOGGED_END
}

void CProgressMessageBox::IS_OnStatusChange(CKInstallStatus* status)
{
    KLOGGED_BEGIN(L"CProgressMessageBox::IS_OnStatusChange")
    HWND dialog = m_liveDialog;
    if (dialog && status && !status->IsBusy())
        SendMessageW(dialog, WM_KPMB_END, IDOK, 0);
    KLOGGED_END
}

bool CProgressMessageBox::ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_KPMB_END)
    {
        EndDialog(INT_PTR(wParam));
        result = 0;
        return true;
    }
    if (message == WM_DESTROY)
    {
        // Cleared so that a late notification finds no window to address.
        m_liveDialog = nullptr;
        m_liveText = nullptr;
    }
    return CKMessageDialog::ProcessWindowMessage(message, wParam, lParam, result);
}
