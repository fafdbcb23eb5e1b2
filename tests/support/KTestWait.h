#pragma once
// Waiting in tests. A limit only catches a hang: give a generous upper bound, never the time the
// work is expected to take.
#include <chrono>
#include <functional>

namespace ktest
{
// Checks condition until it holds; false once the time has passed. Messages sent to the calling
// thread's windows are handled meanwhile, so a window's own thread may wait on work that sends to
// it; posted messages stay queued.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
} // namespace ktest
