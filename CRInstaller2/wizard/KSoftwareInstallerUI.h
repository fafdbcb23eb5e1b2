#pragma once
#include "KSoftwareInstaller.h"
#include <mutex>
#include <windows.h>

// The software installer of the wizard: every callback does the installer's own work first and
// then posts a message to the target window. Posting never waits, so the engine's threads never
// block on the user-interface thread here.
class CKSoftwareInstallerUI : public CKSoftwareInstaller
{
public:
    ~CKSoftwareInstallerUI() override;

    // Nothing is posted once the target is cleared.
    void SetTargetWindow(HWND window);
    HWND GetTargetWindow();

    void OnDownloadStarted(int index) override;
    void OnDownloadFinished(int index, int result) override;
    void OnDownloadProgress(int index, int64_t received) override;
    void OnInstallStarted(int index) override;
    void OnInstallFinished(int index, bool succeeded, bool rebootRequired, bool canceled) override;
    void OnInstallProgress(int index, double fraction) override;
    void OnFinished(int& result) override;

private:
    void Post(UINT message, WPARAM wParam, LPARAM lParam);

    std::mutex m_lock; // the target window
    HWND m_target = nullptr;
};
