#pragma once
#include "KInstallStatus.h"
#include <functional>
#include "KWindowMessages.h"
#include <windows.h>

// Follows an install status for a view: its notifications, which come on whatever thread changed
// the status, are sent to the view's window as WM_KSTATUS_CHANGED and WM_KSTATUS_PROGRESS; the notifying
// thread waits until the window's thread has handled them.
class CStatusFollower : public CKInstallStatus::CClient
{
public:
    // window gives the view's current window (none while it has no window); progress: whether the
    // view follows the progress as well as the state.
    CStatusFollower(CKInstallStatus& status, std::function<HWND()> window, bool progress);
    ~CStatusFollower();
    CStatusFollower(const CStatusFollower&) = delete;
    CStatusFollower& operator=(const CStatusFollower&) = delete;

    void IS_OnStatusChange(CKInstallStatus* status) override;
    void IS_OnStatusProgress(CKInstallStatus* status) override;

private:
    CKInstallStatus& m_status;
    std::function<HWND()> m_window;
    bool m_progress;
};
