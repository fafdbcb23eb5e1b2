#include "KTestWait.h"
#include <windows.h>

namespace ktest
{
namespace
{
// Handles the messages sent to this thread (only those) for up to the time given.
void HandleSentMessages(DWORD milliseconds)
{
    ::MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_SENDMESSAGE, 0);
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}
} // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        HandleSentMessages(10);
    }
}
} // namespace ktest
