#pragma once
#include <functional>
#include <windows.h>

// A body that runs on the program's background pool, once per Submit. Starting a thread costs the
// starting thread a few milliseconds under some platforms (a new thread also attaches to every
// loaded library); the pool makes at most one thread per processor, once, and reuses them, so
// work submitted while they are busy waits its turn instead of starting more. Wait returns when
// every run submitted so far has ended, and publishes what the runs wrote; the destructor waits
// too. Bodies must not wait for each other: the pool may run them one after the other.
class CKPoolWork
{
public:
    // The body must not throw.
    explicit CKPoolWork(std::function<void()> body);
    ~CKPoolWork();
    CKPoolWork(const CKPoolWork&) = delete;
    CKPoolWork& operator=(const CKPoolWork&) = delete;

    // False when the pool could not take the work: the caller then does it itself.
    bool Submit();
    void Wait() noexcept;

private:
    static void CALLBACK Run(PTP_CALLBACK_INSTANCE, void* context, PTP_WORK) noexcept;

    std::function<void()> m_body;
    PTP_WORK m_work = nullptr;
};
