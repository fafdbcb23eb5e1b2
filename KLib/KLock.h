#pragma once

// Something that can be locked and unlocked; scoped users go through a holder.
class CKLock
{
public:
    virtual bool Lock() = 0;
    virtual void Unlock() = 0;
    virtual ~CKLock() = default;
};
