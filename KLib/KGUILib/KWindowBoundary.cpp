/*
 * Turns the exception in flight into a CKException record, then logs and stores it as the last
 * error or hands it to a reporter. The stored error and its count share one lock. Failures along
 * the way are swallowed, since an exception leaving a noexcept function terminates the process.
 */
#include "KWindowBoundary.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include <mutex>

namespace
{
std::mutex g_lock;
CKException g_lastError;
unsigned g_count = 0;
} // namespace

namespace
{
// Inside a catch block: the exception in flight as a record with the boundary's stack entry.
CKException Caught(const wchar_t* where)
{
    try
    {
        try
        {
            // Needs an exception in flight; without one, a bare throw calls std::terminate.
            throw;
        }
        catch (...)
        {
            ::KMethodGuard::Rethrow(where, __FILE__, __LINE__);
        }
    }
    catch (const CKException& e)
    {
        return e;
    }
    catch (...)
    {
    }
    return CKException();
}

void Record(const CKException& e) noexcept
{
    try
    {
        // Logged before the lock is taken, so a slow log does not block readers of the last error.
        Log(KLOG_WARNING, L"%s\n", e.GetFullDescription().c_str());
        std::lock_guard<std::mutex> hold(g_lock);
        g_lastError = e;
        ++g_count;
    }
    catch (...)
    {
    }
}
} // namespace

void KWindowBoundary::RecordCaught(const wchar_t* where) noexcept
{
    try
    {
        Record(Caught(where));
    }
    catch (...)
    {
    }
}

void KWindowBoundary::ReportCaught(const wchar_t* where, const Reporter& report) noexcept
{
    try
    {
        const CKException e = Caught(where);
        if (!report)
        {
            Record(e);
            return;
        }
        try
        {
            report(e);
        }
        catch (...)
        {
            // The exception in flight is now the reporter's own, so that one is recorded, not e.
            RecordCaught(where);
        }
    }
    catch (...)
    {
    }
}

CKException KWindowBoundary::GetLastError()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_lastError;
}

unsigned KWindowBoundary::GetErrorCount()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_count;
}

void KWindowBoundary::Clear()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_lastError.Reset();
    g_count = 0;
}
