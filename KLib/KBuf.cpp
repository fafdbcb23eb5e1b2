/*
 * Copies bytes into whatever storage a derived buffer provides, holding that buffer's lock through
 * BufLock while its address is used. The base Lock and Unlock do nothing, which suits memory that
 * never moves.
 */
#include "KBuf.h"
#include "KMethodGuard.h"
#include <cstring>

namespace
{
// Holds a buffer's lock for one scope.
class BufLock
{
public:
    explicit BufLock(CKBuf& buf) : m_buf(buf) { m_buf.Lock(); }
    ~BufLock()
    {
        KLOGGED_BEGIN(L"BufLock::~BufLock")
        m_buf.Unlock();
        KLOGGED_END
    }

private:
    CKBuf& m_buf;
};
} // namespace

bool CKBuf::Lock()
{
    return true;
}

void CKBuf::Unlock()
{
}

void CKBuf::Copy(const void* bytes, uint64_t count)
{
    KMETHOD_BEGIN(L"CKBuf::Copy")
    Clear();
    Alloc(count);
    // Stops before locking, as a buffer without a block may refuse Lock; CKBufHGlobal throws then.
    if (count == 0)
        return;
    BufLock lock(*this);
    memcpy(GetBuf(), bytes, size_t(count));
    KMETHOD_END
}

CKBuf& CKBuf::operator=(CKBuf& other)
{
    KMETHOD_BEGIN(L"CKBuf::operator=")
    if (&other == this)
        return *this;
    BufLock source(other);
    uint64_t size = other.GetSize();
    Alloc(size);
    if (size)
    {
        BufLock target(*this);
        memcpy(GetBuf(), other.GetBuf(), size_t(size));
    }
    return *this;
    KMETHOD_END
}
