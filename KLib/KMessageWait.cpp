/*
 * Blocks for an object or a time span while messages sent by other threads are still delivered, so
 * their senders do not hang. Both loops pump, recompute the time left from a fixed start and sleep
 * again.
 */
#include "KMessageWait.h"

void CKMessageWait::PumpSent() noexcept
{
    // A peek delivers every pending sent message; with PM_QS_SENDMESSAGE it touches nothing else.
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

DWORD CKMessageWait::Wait(HANDLE object, DWORD milliseconds) noexcept
{
    const ULONGLONG start = ::GetTickCount64();
    for (;;)
    {
        PumpSent();
        DWORD left = INFINITE;
        if (milliseconds != INFINITE)
        {
            const ULONGLONG spent = ::GetTickCount64() - start;
            // With a 500 ms limit and 200 spent, 300 are left; once the limit is passed, 0 avoids
            // an unsigned wrap to a huge wait.
            left = spent >= milliseconds ? 0 : DWORD(milliseconds - spent);
        }
        const DWORD result = ::MsgWaitForMultipleObjectsEx(1, &object, left, QS_SENDMESSAGE, 0);
        // An abandoned mutex is still acquired by this wait, so it counts as success.
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0)
            return WAIT_OBJECT_0;
        if (result == WAIT_OBJECT_0 + 1)
            continue; // a message was sent: handle it and wait on
        if (result == WAIT_TIMEOUT)
            return WAIT_TIMEOUT;
        return WAIT_FAILED;
    }
}

void CKMessageWait::Pause(DWORD milliseconds) noexcept
{
    const ULONGLONG start = ::GetTickCount64();
    for (;;)
    {
        PumpSent();
        const ULONGLONG spent = ::GetTickCount64() - start;
        if (spent >= milliseconds)
            return;
        ::MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(milliseconds - spent), QS_SENDMESSAGE, 0);
    }
}
