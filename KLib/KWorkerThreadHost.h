#pragma once
#include "KCOMLock.h"
#include "KException.h"
#include "KHandle.h"
#include <atomic>
#include <memory>
#include <string>
#include <windows.h>

// Runs one worker thread for a derived class and lets the controlling side stop it cooperatively:
// the worker loops on ContinueWorking, StopWorkerThread returns once the worker function has returned.
// A derived class must call StopWorkerThread in its own destructor: by the time this destructor runs
// the derived WorkerProc is gone.
class CKWorkerThreadHost
{
public:
    explicit CKWorkerThreadHost(const std::wstring& name = L"");
    virtual ~CKWorkerThreadHost();
    CKWorkerThreadHost(const CKWorkerThreadHost&) = delete;
    CKWorkerThreadHost& operator=(const CKWorkerThreadHost&) = delete;

    // Stops a previous worker, then starts a new one. The parameter is handed to WorkerProc and
    // released once it has returned.
    void StartWorkerThread(std::shared_ptr<void> parameter = nullptr);
    // Does nothing when no thread was started; otherwise waits without limit for the worker, handling
    // the messages sent to the calling thread. On the worker itself it only asks the worker to stop.
    void StopWorkerThread();
    // Makes the worker's ContinueWorking return at once.
    void Wake();
    bool IsWorking() const { return m_working; }
    // True on the worker thread itself.
    bool IsWorkerThread() const { return m_threadId != 0 && ::GetCurrentThreadId() == m_threadId; }
    HANDLE GetFinishedEvent() const { return m_finished.get(); }

    // The error that ended the worker; empty when it returned normally.
    CKException GetWorkerError();
    void SetWorkerError(const CKException& error);
    // Empties the worker error and clears the working flag.
    void Clear();
    const std::wstring& GetName() const { return m_name; }

protected:
    virtual void WorkerProc(void* parameter) = 0;
    // For the worker's loop: false as soon as a stop is requested, else true after at most the interval,
    // or as soon as alsoWakeOn (when given, for example a child process) is signalled.
    bool ContinueWorking(DWORD milliseconds, HANDLE alsoWakeOn = nullptr);

    int m_priority = THREAD_PRIORITY_NORMAL;

private:
    struct StartInfo;
    static unsigned __stdcall ThreadEntry(void* info) noexcept;
    void WorkerThreadRunner(std::shared_ptr<void> parameter);
    void RunWorkerProc(void* parameter);

    std::wstring m_name;
    CKCOMLock m_lock;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_working{false};
    KHandle m_wake;
    KHandle m_finished;
    KHandle m_thread;
    std::atomic<DWORD> m_threadId{0};
    CKException m_workerError;
};
