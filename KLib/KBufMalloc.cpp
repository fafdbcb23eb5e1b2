/*
 * Holds bytes in one malloc block with its size beside it. Whatever replaces m_buf must come from
 * malloc or realloc, because free ends it, and must set m_size to match.
 */
#include "KBufMalloc.h"
#include "KMethodGuard.h"
#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace
{
// 4294967295 bytes pass and 4294967296 are refused, so the casts to size_t lose nothing even where
// it has 32 bits.
constexpr uint64_t kMaxSize = 0xFFFFFFFFull;
}

CKBufMalloc::~CKBufMalloc()
{
    free(m_buf);
}

// The old contents go first, so a refused or failed allocation leaves the buffer empty, unlike
// Realloc.
void CKBufMalloc::Alloc(uint64_t size)
{
    KMETHOD_BEGIN(L"CKBufMalloc::Alloc")
    Clear();
    if (size == 0)
        return;
    if (size > kMaxSize)
        throw K_ERROR(KE_INVALID_PARAMETER).AddInfo(L"Size", int64_t(size), false);
    m_buf = malloc(size_t(size));
    if (!m_buf)
        throw K_SYSTEM_ERROR_CODE(ERROR_OUTOFMEMORY);
    m_size = size;
    KMETHOD_END
}

void CKBufMalloc::Realloc(uint64_t size)
{
    KMETHOD_BEGIN(L"CKBufMalloc::Realloc")
    if (size == 0)
    {
        Clear();
        return;
    }
    if (size > kMaxSize)
        throw K_ERROR(KE_INVALID_PARAMETER).AddInfo(L"Size", int64_t(size), false);
    // On failure the old block and size stay as they were.
    void* grown = realloc(m_buf, size_t(size));
    if (!grown)
        throw K_SYSTEM_ERROR_CODE(ERROR_OUTOFMEMORY);
    m_buf = grown;
    m_size = size;
    KMETHOD_END
}

void CKBufMalloc::Clear()
{
    free(m_buf);
    m_buf = nullptr;
    m_size = 0;
}

void CKBufMalloc::Attach(void* buf, uint64_t size)
{
    KMETHOD_BEGIN(L"CKBufMalloc::Attach")
    if (!buf && size > 0)
        throw K_ERROR(KE_INVALID_PARAMETER).AddInfo(L"Size", int64_t(size), false);
    // Comes after the check, so a refused call keeps the old block. The memory passed in must not
    // be the block already held, which is freed here.
    Clear();
    m_buf = buf;
    m_size = buf ? size : 0;
    KMETHOD_END
}

CKBufMalloc& CKBufMalloc::operator=(const std::vector<uint8_t>& bytes)
{
    KMETHOD_BEGIN(L"CKBufMalloc::operator=")
    Clear();
    if (!bytes.empty())
    {
        Alloc(bytes.size());
        memcpy(m_buf, bytes.data(), bytes.size());
    }
    return *this;
    KMETHOD_END
}
