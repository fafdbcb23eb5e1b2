/*
 * Closes the owned WinHTTP handle on request or on destruction, leaving the holder empty and ready
 * to be used again.
 */
#include "KWinHttpHandleHolder.h"
#include "KMethodGuard.h"

CKWinHttpHandleHolder::~CKWinHttpHandleHolder()
{
    KLOGGED_BEGIN(L"CKWinHttpHandleHolder::~CKWinHttpHandleHolder")
    CKWinHttpHandleHolder::Clear();
    KLOGGED_END
}

void CKWinHttpHandleHolder::Clear()
{
    KMETHOD_BEGIN(L"CKWinHttpHandleHolder::Clear")
    HINTERNET h = m_handle;
    // Emptied before the close, so a second Clear closes nothing.
    m_handle = nullptr;
    if (h && h != INVALID_HANDLE_VALUE)
        WinHttpCloseHandle(h);
    KMETHOD_END
}
