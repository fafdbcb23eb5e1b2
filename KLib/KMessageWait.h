#pragma once
#include <windows.h>

// Waits that keep handling the messages sent to the calling thread. A window thread that waits for a
// worker while that worker sends a message to one of its windows would otherwise wait forever; posted
// messages stay queued, so the order of the window's own events does not change.
class CKMessageWait
{
public:
    // Handles the messages already sent to this thread.
    static void PumpSent() noexcept;
    // WAIT_OBJECT_0 when the object was signalled, WAIT_TIMEOUT, or WAIT_FAILED.
    static DWORD Wait(HANDLE object, DWORD milliseconds) noexcept;
    // Sleeps up to the time given, handling sent messages meanwhile.
    static void Pause(DWORD milliseconds) noexcept;

    // Takes a lock that another thread may hold while it sends to this one.
    template <typename Mutex> static void Lock(Mutex& mutex)
    {
        while (!mutex.try_lock())
            Pause(1);
    }
};
