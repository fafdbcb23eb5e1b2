#include "KRegistryChangeWatch.h"
#include "KMethodGuard.h"
#include "KRegistry.h"
#include <windows.h>

#ifndef REG_NOTIFY_THREAD_AGNOSTIC
#define REG_NOTIFY_THREAD_AGNOSTIC 0x10000000L
#endif

CKRegistryChangeWatch::CKRegistryChangeWatch(const std::wstring& keyPath)
    : m_keyPath(keyPath), m_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

bool CKRegistryChangeWatch::Changed()
{
    KMETHOD_BEGIN(L"CKRegistryChangeWatch::Changed")
    if (m_armed && ::WaitForSingleObject(m_event.get(), 0) == WAIT_TIMEOUT)
        return false;
    m_armed = Arm();
    return true;
    KMETHOD_END
}

bool CKRegistryChangeWatch::Arm()
{
    KMETHOD_BEGIN(L"CKRegistryChangeWatch::Arm")
    if (!m_event)
        return false;
    if (!m_key)
        m_key = CKRegistry::RegOpenRegKey(m_keyPath, false);
    if (!m_key)
        return false; // missing: read every time until it exists
    ::ResetEvent(m_event.get());
    const DWORD filter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
    // Tied to the handle rather than to this thread, which may end before the next call; a system
    // that does not know the flag ends the watch with the thread, which signals the event.
    LSTATUS status = ::RegNotifyChangeKeyValue(m_key.get(), FALSE, filter | REG_NOTIFY_THREAD_AGNOSTIC,
                                               m_event.get(), TRUE);
    if (status == ERROR_INVALID_PARAMETER)
        status = ::RegNotifyChangeKeyValue(m_key.get(), FALSE, filter, m_event.get(), TRUE);
    if (status == ERROR_SUCCESS)
        return true;
    // A deleted key, say: opened afresh next time.
    m_key.reset();
    return false;
    KMETHOD_END
}
