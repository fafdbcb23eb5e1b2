#pragma once
#include "KLock.h"

// Holds a lock for the lifetime of a scope.
class CKLockHolder
{
public:
    explicit CKLockHolder(CKLock* lock);
    ~CKLockHolder();
    CKLockHolder(const CKLockHolder&) = delete;
    CKLockHolder& operator=(const CKLockHolder&) = delete;

    bool IsLocked() const { return m_locked; }

private:
    CKLock* m_lock;
    bool m_locked = false;
};
