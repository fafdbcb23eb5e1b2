#include "KStartupIdle.h"

HANDLE CKStartupIdle::GetEvent()
{
    // Lives as long as the process: waiters may still hold it during its exit.
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

void CKStartupIdle::Signal()
{
    if (HANDLE event = GetEvent())
        ::SetEvent(event);
}
