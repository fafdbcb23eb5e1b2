#pragma once
#include "KMutexLock.h"
#include <windows.h>

// Serialises the read, check and write of the machine's update settings (the known device models,
// the highest accepted serial) across processes, sessions included, so that two runs at once lose
// no model and never lower the serial. Taken with a time limit: a hung holder delays, never blocks.
class CKUpdateSettingsLock
{
public:
    static constexpr DWORD DefaultLimitMs = 10000;
    static constexpr const wchar_t* Name = L"Valdor Update Manager settings";

    explicit CKUpdateSettingsLock(DWORD limitMs = DefaultLimitMs);
    ~CKUpdateSettingsLock();
    CKUpdateSettingsLock(const CKUpdateSettingsLock&) = delete;
    CKUpdateSettingsLock& operator=(const CKUpdateSettingsLock&) = delete;

    // False when the time ran out or the lock could not be made.
    bool IsHeld() const { return m_held; }

private:
    CKMutexLock m_mutex;
    bool m_held = false;
};
