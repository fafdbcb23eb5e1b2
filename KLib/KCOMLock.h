#pragma once
#include "KLock.h"
#include <windows.h>

// A critical section: serialises the threads of one process; re-entrant on the same thread.
class CKCOMLock : public CKLock
{
public:
    CKCOMLock();
    ~CKCOMLock() override;
    CKCOMLock(const CKCOMLock&) = delete;
    CKCOMLock& operator=(const CKCOMLock&) = delete;

    bool Lock() override;
    void Unlock() override;

private:
    CRITICAL_SECTION m_section;
};
