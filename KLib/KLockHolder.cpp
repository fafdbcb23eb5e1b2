#include "KLockHolder.h"
#include "KMethodGuard.h"

CKLockHolder::CKLockHolder(CKLock* lock) : m_lock(lock)
{
    KMETHOD_BEGIN(L"CKLockHolder::CKLockHolder")
    m_locked = m_lock && m_lock->Lock();
    KMETHOD_END
}

CKLockHolder::~CKLockHolder()
{
    KLOGGED_BEGIN(L"CKLockHolder::~CKLockHolder")
    // A lock that was not obtained must not be released: a critical section would be corrupted.
    if (m_locked)
        m_lock->Unlock();
    KLOGGED_END
}
