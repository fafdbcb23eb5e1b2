#pragma once
#include <windows.h>

// The moment the program's first window has been drawn and waits for input. Work that the first
// window does not need (loading a large library, say) waits for it, so that the window shows
// sooner; the application signals it once.
class CKStartupIdle
{
public:
    static void Signal();
    // A manual-reset event, set by Signal; the process's own, never closed.
    static HANDLE GetEvent();
};
