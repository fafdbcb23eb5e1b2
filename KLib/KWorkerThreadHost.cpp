#include "KWorkerThreadHost.h"
#include "KLockHolder.h"
#include "KLog.h"
#include "KMessageWait.h"
#include "KMethodGuard.h"
#include <process.h>

struct CKWorkerThreadHost::StartInfo
{
    CKWorkerThreadHost* host;
    std::shared_ptr<void> parameter;
};

CKWorkerThreadHost::CKWorkerThreadHost(const std::wstring& name) : m_name(name) {}

CKWorkerThreadHost::~CKWorkerThreadHost()
{
    KLOGGED_BEGIN(L"CKWorkerThreadHost::~CKWorkerThreadHost")
    StopWorkerThread();
    KLOGGED_END
}

void CKWorkerThreadHost::StartWorkerThread(std::shared_ptr<void> parameter)
{
    KMETHOD_BEGIN(L"CKWorkerThreadHost::StartWorkerThread")
    StopWorkerThread();
    Clear();
    m_wake.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!m_wake)
        throw K_SYSTEM_ERROR();
    m_finished.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!m_finished)
        throw K_SYSTEM_ERROR();

    m_working = true;
    auto info = std::make_unique<StartInfo>(StartInfo{this, std::move(parameter)});
    unsigned threadId = 0;
    // Suspended until its id is known: the worker's callbacks may ask whether they run on it.
    uintptr_t thread = ::_beginthreadex(nullptr, 0, &ThreadEntry, info.get(), CREATE_SUSPENDED, &threadId);
    if (!thread)
    {
        const DWORD error = ::GetLastError();
        m_working = false;
        throw K_SYSTEM_ERROR_CODE(error);
    }
    info.release(); // the thread owns it now
    m_thread.reset(reinterpret_cast<HANDLE>(thread));
    m_threadId = threadId;
    ::SetThreadPriority(m_thread.get(), m_priority);
    ::ResumeThread(m_thread.get());
    KMETHOD_END
}

unsigned __stdcall CKWorkerThreadHost::ThreadEntry(void* info) noexcept
{
    std::unique_ptr<StartInfo> start(static_cast<StartInfo*>(info));
    CKWorkerThreadHost* host = start->host;
    host->WorkerThreadRunner(std::move(start->parameter));
    return 0;
}

void CKWorkerThreadHost::WorkerThreadRunner(std::shared_ptr<void> parameter)
{
    Log(KLOG_DEBUG, L"0x%04x\t\tCKWorkerThreadHost::WorkerThreadRunner() Entered\n", ::GetCurrentThreadId());
    try
    {
        RunWorkerProc(parameter.get());
    }
    catch (CKException& e)
    {
        Log(KLOG_WARNING, L"%s\n", e.GetFullDescription().c_str());
        try
        {
            SetWorkerError(e);
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
    }
    // Released before the end is announced, so that nothing of the worker outlives the finished event.
    parameter.reset();
    m_working = false;
    ::SetEvent(m_finished.get());
}

void CKWorkerThreadHost::RunWorkerProc(void* parameter)
{
    KMETHOD_BEGIN(L"CKWorkerThreadHost::WorkerThreadRunner")
    WorkerProc(parameter);
    KMETHOD_END
}

bool CKWorkerThreadHost::ContinueWorking(DWORD milliseconds, HANDLE alsoWakeOn)
{
    KMETHOD_BEGIN(L"CKWorkerThreadHost::ContinueWorking")
    if (m_stopRequested)
        return false;
    const HANDLE handles[] = {m_wake.get(), alsoWakeOn};
    DWORD result = ::WaitForMultipleObjects(alsoWakeOn ? 2 : 1, handles, FALSE, milliseconds);
    if (result == WAIT_FAILED && alsoWakeOn)
        result = ::WaitForSingleObject(m_wake.get(), milliseconds); // the extra handle is no reason to stop
    if (m_stopRequested)
        return false;
    return result == WAIT_OBJECT_0 || result == WAIT_OBJECT_0 + 1 || result == WAIT_ABANDONED ||
           result == WAIT_ABANDONED + 1 || result == WAIT_TIMEOUT;
    KMETHOD_END
}

void CKWorkerThreadHost::Wake()
{
    KMETHOD_BEGIN(L"CKWorkerThreadHost::Wake")
    if (m_wake)
        ::SetEvent(m_wake.get());
    KMETHOD_END
}

void CKWorkerThreadHost::StopWorkerThread()
{
    KMETHOD_BEGIN(L"CKWorkerThreadHost::StopWorkerThread")
    if (m_thread && ::GetCurrentThreadId() == m_threadId)
    {
        // Called from the worker's own callbacks: it cannot wait for itself. The worker ends when its
        // loop next asks, and a later stop or start from another thread collects it.
        m_stopRequested = true;
        ::SetEvent(m_wake.get());
        return;
    }
    if (m_thread)
    {
        m_stopRequested = true;
        ::SetEvent(m_wake.get());
        // The thread's own handle: the finished event is auto-reset and may already have been
        // consumed by a waiter on the controlling side. The worker may be sending to a window of
        // this thread meanwhile.
        CKMessageWait::Wait(m_thread.get(), INFINITE);
    }
    m_wake.reset();
    m_finished.reset();
    m_thread.reset();
    m_threadId = 0;
    m_stopRequested = false;
    KMETHOD_END
}

CKException CKWorkerThreadHost::GetWorkerError()
{
    KMETHOD_BEGIN(L"CKWorkerThreadHost::GetWorkerError")
    CKLockHolder hold(&m_lock);
    return m_workerError;
    KMETHOD_END
}

void CKWorkerThreadHost::SetWorkerError(const CKException& error)
{
    KMETHOD_BEGIN(L"CKWorkerThreadHost::SetWorkerError")
    CKLockHolder hold(&m_lock);
    m_workerError = error;
    KMETHOD_END
}

void CKWorkerThreadHost::Clear()
{
    KMETHOD_BEGIN(L"CKWorkerThreadHost::Clear")
    CKLockHolder hold(&m_lock);
    m_workerError.Reset();
    m_working = false;
    KMETHOD_END
}
