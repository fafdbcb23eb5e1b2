/*
 * Carries the installer's callbacks over to the window as posted messages, with the program's
 * index or the overall result in wParam. The target window is set from outside while callbacks may
 * be running, so reading, changing and posting share one lock.
 */
#include "KSoftwareInstallerUI.h"
#include "KMethodGuard.h"
#include "KWizardWindow.h"

CKSoftwareInstallerUI::~CKSoftwareInstallerUI()
{
    // The target is cleared first, so callbacks made while the threads stop post nothing. Leaving
    // Clear to the base destructor would be too late: by then virtual calls no longer reach this
    // class and its lock is gone.
    KLOGGED_BEGIN(L"CKSoftwareInstallerUI::~CKSoftwareInstallerUI")
    SetTargetWindow(nullptr);
    // The threads stop here, while the overrides still exist.
    Clear();
    KLOGGED_END
}

void CKSoftwareInstallerUI::SetTargetWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_target = window;
}

HWND CKSoftwareInstallerUI::GetTargetWindow()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_target;
}

void CKSoftwareInstallerUI::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The lock is held during the post, not just while the handle is read. Once SetTargetWindow
    // returns, no further message can go to the old window, though earlier ones may still be in
    // its queue.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_target)
        ::PostMessageW(m_target, message, wParam, lParam);
}

void CKSoftwareInstallerUI::OnDownloadStarted(int index)
{
    KMETHOD_BEGIN(L"CKSoftwareInstallerUI::OnDownloadStarted")
    CKSoftwareInstaller::OnDownloadStarted(index);
    Post(WM_KDOWNLOAD_STARTED, WPARAM(index), 0);
    KMETHOD_END
}

void CKSoftwareInstallerUI::OnDownloadFinished(int index, int result)
{
    KMETHOD_BEGIN(L"CKSoftwareInstallerUI::OnDownloadFinished")
    CKSoftwareInstaller::OnDownloadFinished(index, result);
    Post(WM_KDOWNLOAD_FINISHED, WPARAM(index), LPARAM(result));
    KMETHOD_END
}

void CKSoftwareInstallerUI::OnDownloadProgress(int index, int64_t received)
{
    KMETHOD_BEGIN(L"CKSoftwareInstallerUI::OnDownloadProgress")
    CKSoftwareInstaller::OnDownloadProgress(index, received);
    Post(WM_KDOWNLOAD_PROGRESS, WPARAM(index), LPARAM(uint32_t(received)));
    KMETHOD_END
}

void CKSoftwareInstallerUI::OnInstallStarted(int index)
{
    KMETHOD_BEGIN(L"CKSoftwareInstallerUI::OnInstallStarted")
    CKSoftwareInstaller::OnInstallStarted(index);
    Post(WM_KINSTALL_STARTED, WPARAM(index), 0);
    KMETHOD_END
}

void CKSoftwareInstallerUI::OnInstallFinished(int index, bool succeeded, bool rebootRequired, bool canceled)
{
    KMETHOD_BEGIN(L"CKSoftwareInstallerUI::OnInstallFinished")
    CKSoftwareInstaller::OnInstallFinished(index, succeeded, rebootRequired, canceled);
    // Only the success flag travels in the message; the restart and cancel flags go to the base
    // class alone.
    Post(WM_KINSTALL_FINISHED, WPARAM(index), succeeded ? 1 : 0);
    KMETHOD_END
}

void CKSoftwareInstallerUI::OnInstallProgress(int index, double fraction)
{
    KMETHOD_BEGIN(L"CKSoftwareInstallerUI::OnInstallProgress")
    CKSoftwareInstaller::OnInstallProgress(index, fraction);
    Post(WM_KINSTALL_PROGRESS, WPARAM(index), LPARAM(fraction));
    KMETHOD_END
}

void CKSoftwareInstallerUI::OnFinished(int& result)
{
    KMETHOD_BEGIN(L"CKSoftwareInstallerUI::OnFinished")
    CKSoftwareInstaller::OnFinished(result);
    // The result is passed by reference, so posting after the base call sends the value that call
    // leaves in it.
    Post(WM_KALL_FINISHED, WPARAM(result), 0);
    KMETHOD_END
}
