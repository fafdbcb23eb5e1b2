// Brings up Wine's desktop process before any test opens a window, and keeps it up until the run
// ends. The first window of a session starts it, and two processes doing that at the same moment
// can leave one of them hanging at exit. Wine also ends the desktop process about a second after
// its last user has gone, and the next process that needs it starts it again with that process's
// standard error: a test's output pipe, which ctest then waits on until its time-out while other
// suites keep the desktop busy. A holder of our own, whose output goes nowhere, stays a user of the
// desktop from the fixture's set-up to its clean-up.
//   KDesktopUp            desktop up, holder started (fixture set-up)
//   KDesktopUp --hold     the holder: stays on the desktop until released
//   KDesktopUp --release  ends the holder and waits for it (fixture clean-up)
//   KDesktopUp --window MS  keeps a window for MS milliseconds (desktop-pipe-check.sh)
#include "KHandle.h"
#include <cstdlib>
#include <string>
#include <windows.h>

namespace
{
const wchar_t* const HolderMutexName = L"KTestDesktopHolder";
const wchar_t* const ReleaseEventName = L"KTestDesktopRelease";
const wchar_t* const HeldEventName = L"KTestDesktopHeld";
// A holder left by an interrupted run ends by itself after this long.
const DWORD HolderLifetimeMs = 6 * 60 * 60 * 1000;

int Hold()
{
    KHandle mutex(CreateMutexW(nullptr, TRUE, HolderMutexName));
    if (!mutex)
        return 1;
    if (GetLastError() == ERROR_ALREADY_EXISTS)
    {
        // Another holder keeps the desktop (left by an interrupted run): it does the job.
        KHandle held(CreateEventW(nullptr, TRUE, FALSE, HeldEventName));
        SetEvent(held.get());
        return 0;
    }
    KHandle release(CreateEventW(nullptr, TRUE, FALSE, ReleaseEventName));
    KHandle held(CreateEventW(nullptr, TRUE, FALSE, HeldEventName));
    if (!release || !held)
        return 1;
    ResetEvent(release.get());
    // A message-only window: it makes this process a user of the desktop without showing up among
    // the top-level windows the GUI tests look at or broadcast to.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!window)
        return 1;
    SetEvent(held.get());
    HANDLE h = release.get();
    const ULONGLONG end = GetTickCount64() + HolderLifetimeMs;
    for (;;)
    {
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            break;
        const DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, DWORD(end - now), QS_ALLINPUT);
        if (r != WAIT_OBJECT_0 + 1)
            break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    DestroyWindow(window);
    ReleaseMutex(mutex.get());
    return 0;
}

int Release()
{
    KHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, HolderMutexName));
    if (!mutex)
        return 0; // no holder
    KHandle release(OpenEventW(EVENT_MODIFY_STATE, FALSE, ReleaseEventName));
    if (release)
        SetEvent(release.get());
    // Gone before the next run's set-up looks for a holder.
    const DWORD r = WaitForSingleObject(mutex.get(), 30000);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED ? 0 : 1;
}

int ShowWindowFor(DWORD milliseconds)
{
    HWND window =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 1;
    Sleep(milliseconds);
    DestroyWindow(window);
    return 0;
}

int Up()
{
    if (!GetDesktopWindow())
        return 1;
    HWND window =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 1;
    DestroyWindow(window);

    KHandle held(CreateEventW(nullptr, TRUE, FALSE, HeldEventName));
    if (!held)
        return 1;
    ResetEvent(held.get());
    wchar_t path[MAX_PATH];
    if (!GetModuleFileNameW(nullptr, path, MAX_PATH))
        return 1;
    std::wstring command = L"\"" + std::wstring(path) + L"\" --hold";
    // No standard handles: the holder's output goes nowhere whoever runs the set-up.
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &si, &pi))
        return 1;
    CloseHandle(pi.hThread);
    KHandle process(pi.hProcess);
    HANDLE waits[] = {held.get(), process.get()};
    const DWORD r = WaitForMultipleObjects(2, waits, FALSE, 60000);
    if (r == WAIT_OBJECT_0)
        return 0;
    DWORD code = 1;
    return r == WAIT_OBJECT_0 + 1 && GetExitCodeProcess(process.get(), &code) && code == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--hold")
        return Hold();
    if (mode == "--release")
        return Release();
    if (mode == "--window" && argc > 2)
        return ShowWindowFor(DWORD(atoi(argv[2])));
    return Up();
}
