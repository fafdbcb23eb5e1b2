#pragma once
#include "KHandle.h"
#include "KLock.h"
#include <string>
#include <windows.h>

// A mutex: serialises threads and, when named, processes.
class CKMutexLock : public CKLock
{
public:
    CKMutexLock() = default;
    CKMutexLock(const CKMutexLock&) = delete;
    CKMutexLock& operator=(const CKMutexLock&) = delete;

    // An empty name makes an unnamed mutex; a named one is shared by every process (and user)
    // that uses the same name.
    void Init(const std::wstring& name, bool global);
    // Waits without limit; an abandoned mutex counts as obtained. Makes an unnamed mutex if needed.
    bool Lock() override;
    // Waits at most the time given, handling messages sent to the thread meanwhile; false when the
    // time ran out.
    bool LockFor(DWORD milliseconds);
    // Never raises: a failed release is logged.
    void Unlock() override;
    void Clear();

    // The single-instance guard for a window class. True when the caller may create its window
    // (no such window yet); then, and when *existing names the window found, the lock stays held
    // until Unlock. False with no window found: the lock was not obtained within the time given.
    bool LockForWindowCreation(const std::wstring& windowClass, bool activate, HWND* existing = nullptr,
                               DWORD milliseconds = INFINITE);

private:
    KHandle m_mutex;
};
