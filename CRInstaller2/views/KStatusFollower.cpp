/*
 * Registers with an install status for the object's lifetime and forwards its notifications as
 * window messages, dropping them while the view has no window.
 */
#include "KStatusFollower.h"
#include "KMethodGuard.h"

CStatusFollower::CStatusFollower(CKInstallStatus& status, std::function<HWND()> window, bool progress)
    : m_status(status), m_window(std::move(window)), m_progress(progress)
{
    // Comes last, once the members are set: a notification may arrive on another thread as soon as
    // the client is added.
    m_status.AddClient(this);
}

CStatusFollower::~CStatusFollower()
{
    KLOGGED_BEGIN(L"CStatusFollower::~CStatusFollower")
    // Returns once no notification is running into the view any more.
    m_status.RemoveClient(this);
    KLOGGED_END
}

void CStatusFollower::IS_OnStatusChange(CKInstallStatus*)
{
    KLOGGED_BEGIN(L"CStatusFollower::IS_OnStatusChange")
    if (HWND wnd = m_window())
        ::SendMessageW(wnd, WM_KSTATUS_CHANGED, 0, 0);
    KLOGGED_END
}

void CStatusFollower::IS_OnStatusProgress(CKInstallStatus*)
{
    KLOGGED_BEGIN(L"CStatusFollower::IS_OnStatusProgress")
    if (!m_progress)
        return;
    if (HWND wnd = m_window())
        ::SendMessageW(wnd, WM_KSTATUS_PROGRESS, 0, 0);
    KLOGGED_END
}
