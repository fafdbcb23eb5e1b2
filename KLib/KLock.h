#pragma once

// A lock that scoped code takes through CKLockHolder.
class CKLock
{
public:
    virtual ~CKLock() = default;
    // True when the lock was obtained.
    virtual bool Lock() = 0;
    virtual void Unlock() = 0;
};
