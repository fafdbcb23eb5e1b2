#pragma once
// Driving real windows from a test: a window thread of its own, and finding a dialog and its
// controls by class, id and text, as a user would see them.
#include "KTestWait.h"
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <windows.h>

namespace ktest
{
// Runs fn on a thread of its own (the windows it creates belong to that thread).
class WindowThread
{
public:
    explicit WindowThread(std::function<void()> fn);
    ~WindowThread(); // joins
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;
    DWORD Id() const { return m_id; }
    // True when the function returned within the time.
    bool WaitDone(std::chrono::milliseconds timeout);
    bool Done() const;

private:
    std::promise<void> m_donePromise;
    std::shared_future<void> m_done;
    std::promise<DWORD> m_idPromise;
    DWORD m_id = 0;
    std::thread m_thread;
};

// The first top-level window of the thread with the class (the dialog class by default) for which
// match is true, waiting up to timeout; nullptr when none came.
HWND WaitForWindow(DWORD threadId, std::chrono::milliseconds timeout, const wchar_t* className = L"#32770",
                   const std::function<bool(HWND)>& match = nullptr);
// Waits until the window is visible and its thread has finished showing it.
bool WaitShown(HWND hwnd, std::chrono::milliseconds timeout);
// True when the window is gone (or never existed) within the time.
bool WaitForWindowGone(HWND hwnd, std::chrono::milliseconds timeout);

std::wstring WindowText(HWND hwnd);
std::wstring ClassOf(HWND hwnd);
// A direct child by id.
HWND Control(HWND dialog, int id);
// A descendant with the class (case-insensitive) and, when given, exactly the text.
HWND FindControl(HWND dialog, const wchar_t* className, const wchar_t* text = nullptr);
// The window's own visible style (a child of a dialog that is not shown yet still has it).
bool HasVisibleStyle(HWND hwnd);
// Rectangle of a window in screen coordinates.
RECT ScreenRect(HWND hwnd);
// Pushes a button as a click would (BM_CLICK sent to it).
void Click(HWND button);
// A key pressed and released on the window, through its thread's message loop.
void PostKey(HWND hwnd, UINT vk);
} // namespace ktest
