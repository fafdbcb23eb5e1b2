/*
 * Runs window code on a thread of its own and lets the test find, read and operate its windows
 * from outside. WindowThread publishes the thread's id, which WaitForWindow uses to search that
 * thread's top-level windows. The waits poll through WaitUntil, and most of the other helpers send
 * messages, which are answered only when the window's thread handles them.
 */
#include "KTestWindows.h"
#include <vector>

namespace ktest
{
WindowThread::WindowThread(std::function<void()> fn) : m_done(m_donePromise.get_future().share())
{
    std::future<DWORD> id = m_idPromise.get_future();
    // The constructor blocks on the id below, so the thread is already running when it returns and
    // Id-based searches can begin at once.
    m_thread = std::thread([this, fn = std::move(fn)] {
        m_idPromise.set_value(GetCurrentThreadId());
        // An exception leaving a thread function would end the whole program. Since it is
        // swallowed, being done means that fn ended, not that it succeeded.
        try
        {
            fn();
        }
        catch (...)
        {
        }
        m_donePromise.set_value();
    });
    m_id = id.get();
}

WindowThread::~WindowThread()
{
    // Waits without limit for fn to return, so the test has to close a window whose loop is still
    // running.
    if (m_thread.joinable())
        m_thread.join();
}

bool WindowThread::WaitDone(std::chrono::milliseconds timeout)
{
    return m_done.wait_for(timeout) == std::future_status::ready;
}

bool WindowThread::Done() const
{
    return m_done.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
}

namespace
{
struct EnumState
{
    const wchar_t* className;
    const std::function<bool(HWND)>* match;
    HWND found;
};

BOOL CALLBACK EnumThreadProc(HWND hwnd, LPARAM lParam)
{
    auto* state = reinterpret_cast<EnumState*>(lParam);
    // TRUE continues the enumeration and FALSE stops it at the first match. A null class name or
    // an empty match function accepts any window.
    if (state->className && lstrcmpiW(ClassOf(hwnd).c_str(), state->className) != 0)
        return TRUE;
    if (*state->match && !(*state->match)(hwnd))
        return TRUE;
    state->found = hwnd;
    return FALSE;
}
} // namespace

HWND WaitForWindow(DWORD threadId, std::chrono::milliseconds timeout, const wchar_t* className,
                   const std::function<bool(HWND)>& match)
{
    HWND found = nullptr;
    WaitUntil(
        [&] {
            EnumState state{className, &match, nullptr};
            EnumThreadWindows(threadId, EnumThreadProc, reinterpret_cast<LPARAM>(&state));
            found = state.found;
            return found != nullptr;
        },
        timeout);
    // A message sent to the window is handled only once its thread is back in a message loop, after
    // the dialog's initialisation.
    if (found)
        SendMessageTimeoutW(found, WM_NULL, 0, 0, SMTO_NORMAL, 5000, nullptr);
    // The message's result is not checked: a window that does not answer within 5 seconds is still
    // returned.
    return found;
}

bool WaitShown(HWND hwnd, std::chrono::milliseconds timeout)
{
    if (!WaitUntil([&] { return IsWindowVisible(hwnd) != FALSE; }, timeout))
        return false;
    // The visible style is set in the middle of showing; a sent message waits for the rest.
    SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, nullptr);
    return true;
}

bool WaitForWindowGone(HWND hwnd, std::chrono::milliseconds timeout)
{
    return WaitUntil([&] { return !IsWindow(hwnd); }, timeout);
}

std::wstring WindowText(HWND hwnd)
{
    // For "OK" the length is 2, the buffer 3 with the terminator, and the copied count 2 again.
    const LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::vector<wchar_t> buffer(size_t(length) + 1);
    const LRESULT copied =
        SendMessageW(hwnd, WM_GETTEXT, WPARAM(buffer.size()), reinterpret_cast<LPARAM>(buffer.data()));
    return std::wstring(buffer.data(), size_t(copied));
}

std::wstring ClassOf(HWND hwnd)
{
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

HWND Control(HWND dialog, int id)
{
    return GetDlgItem(dialog, id);
}

namespace
{
struct FindState
{
    const wchar_t* className;
    const wchar_t* text;
    HWND found;
};

BOOL CALLBACK EnumChildProc(HWND hwnd, LPARAM lParam)
{
    auto* state = reinterpret_cast<FindState*>(lParam);
    if (lstrcmpiW(ClassOf(hwnd).c_str(), state->className) != 0)
        return TRUE;
    // A null text accepts any control of the class; otherwise the text must match exactly,
    // including case.
    if (state->text && WindowText(hwnd) != state->text)
        return TRUE;
    state->found = hwnd;
    return FALSE;
}
} // namespace

HWND FindControl(HWND dialog, const wchar_t* className, const wchar_t* text)
{
    FindState state{className, text, nullptr};
    // Nested children are enumerated too, so the match need not be a direct child of the dialog.
    EnumChildWindows(dialog, EnumChildProc, reinterpret_cast<LPARAM>(&state));
    return state.found;
}

bool HasVisibleStyle(HWND hwnd)
{
    // Reads the window's own style bit. IsWindowVisible would also require its parents to be
    // visible, and so fail for controls of a hidden dialog.
    return (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

RECT ScreenRect(HWND hwnd)
{
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    return rc;
}

void Click(HWND button)
{
    // Returns only after the click has been handled; if the handler opens a modal dialog, that
    // means after the dialog has closed.
    SendMessageW(button, BM_CLICK, 0, 0);
}

void PostKey(HWND hwnd, UINT vk)
{
    // Posted, not sent, so that the keys pass through the thread's message loop, where dialog
    // navigation is handled. The low 1 is the repeat count; the key-up adds the two top bits, for
    // a key that was down and is being released.
    PostMessageW(hwnd, WM_KEYDOWN, vk, 1);
    PostMessageW(hwnd, WM_KEYUP, vk, 0xC0000001);
}
} // namespace ktest
