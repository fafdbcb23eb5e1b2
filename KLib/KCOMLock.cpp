/*
 * Wraps a Windows critical section. Lock waits until the section is free, so it has no false
 * result, and each Lock needs an Unlock on the same thread.
 */
#include "KCOMLock.h"
#include "KMethodGuard.h"

CKCOMLock::CKCOMLock()
{
    KMETHOD_BEGIN(L"CKCOMLock::CKCOMLock")
    if (!::InitializeCriticalSectionAndSpinCount(&m_section, 0))
        throw K_SYSTEM_ERROR();
    KMETHOD_END
}

CKCOMLock::~CKCOMLock()
{
    ::DeleteCriticalSection(&m_section);
}

bool CKCOMLock::Lock()
{
    KMETHOD_BEGIN(L"CKCOMLock::Lock")
    ::EnterCriticalSection(&m_section);
    return true;
    KMETHOD_END
}

void CKCOMLock::Unlock()
{
    KMETHOD_BEGIN(L"CKCOMLock::Unlock")
    ::LeaveCriticalSection(&m_section);
    KMETHOD_END
}
