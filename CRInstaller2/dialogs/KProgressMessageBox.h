#pragma once
#include "KWindowMessages.h"
#include "KInstallStatus.h"
#include "KMessageDialog.h"
#include <atomic>

// A message box that watches one program's install status: its text shows the expected remaining
// time of the setup in place of "[TIME]", and it closes itself when the setup has stopped running.
// The status calls arrive on the engine's threads; they reach the window only through the
// platform's cross-thread calls, which the window's thread carries out in its modal loop.
class CProgressMessageBox : public CKMessageDialog, public CKInstallStatus::CClient
{
public:
    CProgressMessageBox(int templateId = IDD_KMESSAGEBOX, int textId = IDC_KMSG_TEXT,
                        int pictureId = IDC_KMSG_PICTURE, int buttonA = IDC_KMSG_BUTTON_A,
                        int buttonB = IDC_KMSG_BUTTON_B, int buttonC = IDC_KMSG_BUTTON_C);

    void IS_OnStatusChange(CKInstallStatus* status) override;
    void IS_OnStatusProgress(CKInstallStatus* status) override;

    // The expected remaining seconds of a status's setup, or -1 when it has no program.
    static int RemainingSeconds(const CKInstallStatus* status);
    int GetLastSeconds() const { return m_lastSeconds; }

    // The observed record; written by the owner before the run, not owned.
    CKInstallStatus* m_status = nullptr;

protected:
    BOOL OnInitDialog() override;
    bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    std::atomic<int> m_lastSeconds{-1};
    // The windows as the engine's threads may see them: set after initialisation, cleared on destroy.
    std::atomic<HWND> m_liveDialog{nullptr};
    std::atomic<HWND> m_liveText{nullptr};
};
