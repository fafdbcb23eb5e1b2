/*
 * Holds a named mutex for the length of a scope: the constructor waits a limited time, and the
 * destructor unlocks only when that wait succeeded.
 */
#include "KUpdateSettingsLock.h"
#include "KLog.h"
#include "KMethodGuard.h"

CKUpdateSettingsLock::CKUpdateSettingsLock(DWORD limitMs)
{
    KLOGGED_BEGIN(L"CKUpdateSettingsLock::CKUpdateSettingsLock")
    m_mutex.Init(Name, true);
    m_held = m_mutex.LockFor(limitMs);
    if (!m_held)
        Log(KLOG_WARNING, L"The update settings lock was not free within %u ms.\n", unsigned(limitMs));
    KLOGGED_END
}

CKUpdateSettingsLock::~CKUpdateSettingsLock()
{
    if (m_held)
        m_mutex.Unlock();
}
