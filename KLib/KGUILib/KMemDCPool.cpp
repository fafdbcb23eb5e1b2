/*
 * Lends out memory device contexts and keeps up to four idle ones for reuse. The constructor takes
 * one from the shared pool or creates one, and the destructor gives it back. The lock guards only
 * the pool, so creation runs outside it.
 */
#include "KMemDCPool.h"
#include "KGdiHandle.h"
#include "KMethodGuard.h"
#include <mutex>
#include <vector>

namespace
{
const size_t kPoolSize = 4;
std::mutex g_lock;
std::vector<KMemDC>& Pool()
{
    static auto* pool = new std::vector<KMemDC>(); // lives until the process ends
    return *pool;
}
} // namespace

CKPooledDC::CKPooledDC() : m_dc(nullptr)
{
    KMETHOD_BEGIN(L"CKPooledDC::CKPooledDC")
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!Pool().empty())
        {
            m_dc = Pool().back().release();
            Pool().pop_back();
        }
    }
    if (!m_dc)
        m_dc = ::CreateCompatibleDC(nullptr);
    if (!m_dc)
        throw K_WIN32_ERROR(KE_UNDEFINED);
    KMETHOD_END
}

CKPooledDC::~CKPooledDC()
{
    // Owned locally first, so a full pool or a failed push_back does not leak it.
    KMemDC dc(m_dc);
    try
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (Pool().size() < kPoolSize)
            Pool().push_back(std::move(dc));
    }
    catch (...)
    {
    }
}
