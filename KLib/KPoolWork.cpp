#include "KPoolWork.h"
#include <algorithm>
#include <thread>

namespace
{
// The program's own pool, made on first use and kept for the process's life; null when the
// platform cannot make one (the work then goes to the platform's default pool).
PTP_CALLBACK_ENVIRON BackgroundPool()
{
    static TP_CALLBACK_ENVIRON environment;
    static const bool made = [] {
        PTP_POOL pool = ::CreateThreadpool(nullptr);
        if (!pool)
            return false;
        ::SetThreadpoolThreadMaximum(pool, std::max(1u, std::thread::hardware_concurrency()));
        ::InitializeThreadpoolEnvironment(&environment);
        ::SetThreadpoolCallbackPool(&environment, pool);
        return true;
    }();
    return made ? &environment : nullptr;
}
} // namespace

CKPoolWork::CKPoolWork(std::function<void()> body)
    : m_body(std::move(body)), m_work(::CreateThreadpoolWork(&CKPoolWork::Run, this, BackgroundPool()))
{
}

CKPoolWork::~CKPoolWork()
{
    if (!m_work)
        return;
    Wait();
    ::CloseThreadpoolWork(m_work);
}

bool CKPoolWork::Submit()
{
    if (!m_work)
        return false;
    ::SubmitThreadpoolWork(m_work);
    return true;
}

void CKPoolWork::Wait() noexcept
{
    if (m_work)
        ::WaitForThreadpoolWorkCallbacks(m_work, FALSE);
}

void CALLBACK CKPoolWork::Run(PTP_CALLBACK_INSTANCE, void* context, PTP_WORK) noexcept
{
    try
    {
        static_cast<CKPoolWork*>(context)->m_body();
    }
    catch (...)
    {
        // A body that throws has broken its promise; the pool's thread must go on.
    }
}
