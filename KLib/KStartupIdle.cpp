#include "KStartupIdle.h"
#include "KPoolWork.h"
#include <algorithm>
#include <mutex>
#include <vector>

namespace
{
struct Waiting
{
    std::mutex lock; // guards the list and the flag; work is submitted under it, never run
    std::vector<CKPoolWork*> works;
    bool signalled = false;
};

Waiting& TheWaiting()
{
    // Lives as long as the process, as the event does.
    static Waiting* waiting = new Waiting();
    return *waiting;
}
} // namespace

HANDLE CKStartupIdle::GetEvent()
{
    // Lives as long as the process: waiters may still hold it during its exit.
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

void CKStartupIdle::Signal()
{
    Waiting& waiting = TheWaiting();
    {
        std::lock_guard<std::mutex> hold(waiting.lock);
        waiting.signalled = true;
        for (CKPoolWork* work : waiting.works)
            work->Submit();
        waiting.works.clear();
    }
    if (HANDLE event = GetEvent())
        ::SetEvent(event);
}

void CKStartupIdle::Submit(CKPoolWork& work)
{
    Waiting& waiting = TheWaiting();
    std::lock_guard<std::mutex> hold(waiting.lock);
    if (waiting.signalled)
        work.Submit();
    else
        waiting.works.push_back(&work);
}

void CKStartupIdle::Withdraw(CKPoolWork& work)
{
    Waiting& waiting = TheWaiting();
    std::lock_guard<std::mutex> hold(waiting.lock);
    waiting.works.erase(std::remove(waiting.works.begin(), waiting.works.end(), &work), waiting.works.end());
}
