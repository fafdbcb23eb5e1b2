#pragma once
#include <windows.h>

class CKPoolWork;

// The moment the program's first window has been drawn and waits for input. Work that the first
// window does not need (loading a large library, say) waits for it, so that the window shows
// sooner; the application signals it once.
class CKStartupIdle
{
public:
    static void Signal();
    // A manual-reset event, set by Signal; the process's own, never closed.
    static HANDLE GetEvent();
    // Submits the work to the background pool once the signal is given, at once when it was given
    // already: nothing waits on a thread of its own meanwhile.
    static void Submit(CKPoolWork& work);
    // Forgets work not submitted yet; the owner calls it before the work is destroyed.
    static void Withdraw(CKPoolWork& work);
};
