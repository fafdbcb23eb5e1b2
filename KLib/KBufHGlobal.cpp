/*
 * Keeps data in a movable global block that is addressed between Lock and Unlock. m_locked holds
 * the address meanwhile, and GetBuf throws without it. Alloc makes the block, and DetachStream
 * hands it to a stream and leaves the buffer empty.
 */
#include "KBufHGlobal.h"
#include "KMethodGuard.h"

CKBufHGlobal::~CKBufHGlobal()
{
    KLOGGED_BEGIN(L"CKBufHGlobal::~CKBufHGlobal")
    Clear();
    KLOGGED_END
}

bool CKBufHGlobal::Lock()
{
    KMETHOD_BEGIN(L"CKBufHGlobal::Lock")
    if (!m_mem)
        throw K_ERROR(KE_NOT_INITIALIZED);
    void* p = GlobalLock(m_mem.get());
    if (!p)
    {
        DWORD err = GetLastError();
        throw K_SYSTEM_ERROR_CODE(err);
    }
    m_locked = p;
    return true;
    KMETHOD_END
}

void CKBufHGlobal::Unlock()
{
    KMETHOD_BEGIN(L"CKBufHGlobal::Unlock")
    if (!m_mem)
        throw K_ERROR(KE_NOT_INITIALIZED);
    // GlobalUnlock returns zero both when the last lock is gone and when it fails, so the error
    // code is cleared first to tell the two apart.
    SetLastError(NO_ERROR);
    if (GlobalUnlock(m_mem.get()))
        throw K_ERROR(KE_GLOBALMEM_LOCK);
    DWORD err = GetLastError();
    m_locked = nullptr;
    if (err != NO_ERROR)
        throw K_SYSTEM_ERROR_CODE(err);
    KMETHOD_END
}

void CKBufHGlobal::Alloc(uint64_t size)
{
    KMETHOD_BEGIN(L"CKBufHGlobal::Alloc")
    Clear();
    if (size == 0)
        return;
    m_mem.reset(GlobalAlloc(GMEM_MOVEABLE, SIZE_T(size)));
    if (!m_mem)
    {
        DWORD err = GetLastError();
        throw K_SYSTEM_ERROR_CODE(err);
    }
    KMETHOD_END
}

void CKBufHGlobal::Realloc(uint64_t)
{
    KMETHOD_BEGIN(L"CKBufHGlobal::Realloc")
    _com_issue_error(E_NOTIMPL);
    KMETHOD_END
}

void* CKBufHGlobal::GetBuf()
{
    KMETHOD_BEGIN(L"CKBufHGlobal::GetBuf")
    if (!m_locked)
        throw K_ERROR(KE_ARRAY_NOT_LOCKED);
    return m_locked;
    KMETHOD_END
}

uint64_t CKBufHGlobal::GetSize()
{
    KMETHOD_BEGIN(L"CKBufHGlobal::GetSize")
    if (!m_mem)
        return 0;
    SIZE_T size = GlobalSize(m_mem.get());
    if (size == 0)
    {
        DWORD err = GetLastError();
        throw K_SYSTEM_ERROR_CODE(err);
    }
    return size;
    KMETHOD_END
}

// GMEM_LOCKCOUNT covers the low eight bits, so at most 255 locks can be outstanding and 256 rounds
// are enough to release them.
void CKBufHGlobal::Clear()
{
    KMETHOD_BEGIN(L"CKBufHGlobal::Clear")
    if (m_mem)
    {
        // Drop every outstanding lock before the block goes.
        for (int i = 0; i < 256 && (GlobalFlags(m_mem.get()) & GMEM_LOCKCOUNT); ++i)
            GlobalUnlock(m_mem.get());
    }
    m_locked = nullptr;
    m_mem.reset();
    KMETHOD_END
}

KStreamPtr CKBufHGlobal::DetachStream()
{
    KMETHOD_BEGIN(L"CKBufHGlobal::DetachStream")
    if (!m_mem)
        throw K_ERROR(KE_NOT_INITIALIZED);
    for (int i = 0; i < 256 && (GlobalFlags(m_mem.get()) & GMEM_LOCKCOUNT); ++i)
        GlobalUnlock(m_mem.get());
    m_locked = nullptr;
    IStream* stream = nullptr;
    // Ownership passes only on success: until the release below, an error leaves the block with
    // m_mem.
    HRESULT hr = CreateStreamOnHGlobal(m_mem.get(), TRUE, &stream);
    if (FAILED(hr))
        _com_issue_error(hr);
    m_mem.release(); // the stream frees it
    // The false makes the pointer take over the reference from the creation without adding
    // another.
    return KStreamPtr(stream, false);
    KMETHOD_END
}
