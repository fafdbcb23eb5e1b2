#include "KTestErrors.h"
#include "KHandle.h"
#include "KMessageWait.h"
#include "KMethodGuard.h"
#include "KWorkerThreadHost.h"
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <stdexcept>

namespace
{
// Long enough that a ContinueWorking that is not woken makes the test time out.
const DWORD kForever = 3600 * 1000;
// Limits the test's own waits. It must stay well below kForever, or a lost wake could look like an
// interval that simply ran out.
const DWORD kHangGuard = 60 * 1000;

class TestHost : public CKWorkerThreadHost
{
public:
    explicit TestHost(std::function<void(TestHost&, void*)> body) : m_body(std::move(body)) {}
    ~TestHost() override { StopWorkerThread(); }
    bool Continue(DWORD ms, HANDLE alsoOn = nullptr) { return ContinueWorking(ms, alsoOn); }
    void SetPriority(int priority) { m_priority = priority; }

protected:
    void WorkerProc(void* parameter) override { m_body(*this, parameter); }

private:
    std::function<void(TestHost&, void*)> m_body;
};

// Auto-reset and initially unsignalled: one successful wait uses up one signal, so the same event
// can mark several steps in turn.
KHandle NewEvent()
{
    return KHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
}
} // namespace

TEST(KWorkerThreadHost, StopOnAHostThatNeverStartedReturnsAtOnce)
{
    TestHost host([](TestHost&, void*) { ADD_FAILURE() << "never runs"; });
    EXPECT_FALSE(host.IsWorking());
    host.StopWorkerThread();
    host.StopWorkerThread();
    host.Wake();
    EXPECT_FALSE(host.IsWorking());
    EXPECT_TRUE(host.GetWorkerError().IsEmpty());
}

// A handle the loop also waits on (a child process) ends the wait as soon as it is signalled; a
// stop still ends the loop, and a handle that cannot be waited on is no reason to stop.
TEST(KWorkerThreadHost, AHandleTheLoopAlsoWaitsOnEndsTheWaitButNeverTheLoop)
{
    KHandle entered = NewEvent(), child(CreateEventW(nullptr, TRUE, FALSE, nullptr)), iteration = NewEvent();
    HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(closed);
    bool results[3] = {false, false, true};
    TestHost host([&](TestHost& h, void*) {
        SetEvent(entered.get());
        results[0] = h.Continue(kForever, child.get()); // the child ends
        SetEvent(iteration.get());
        results[1] = h.Continue(0, closed); // not a handle any more: an ordinary pass
        SetEvent(iteration.get());
        while (h.Continue(kForever, child.get()))
            ; // the child stays signalled: passes go on until the stop
        results[2] = h.Continue(kForever, child.get());
    });
    host.StartWorkerThread();
    ASSERT_EQ(WaitForSingleObject(entered.get(), kHangGuard), WAIT_OBJECT_0);
    SetEvent(child.get());
    ASSERT_EQ(WaitForSingleObject(iteration.get(), kHangGuard), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(iteration.get(), kHangGuard), WAIT_OBJECT_0);
    host.StopWorkerThread();
    EXPECT_TRUE(results[0]);
    EXPECT_TRUE(results[1]);
    EXPECT_FALSE(results[2]);
    EXPECT_TRUE(host.GetWorkerError().IsEmpty());
}

TEST(KWorkerThreadHost, WakeDrivesTheLoopAndStopEndsItWithoutWaitingForTheInterval)
{
    KHandle entered = NewEvent(), iteration = NewEvent();
    int iterations = 0;
    bool afterStop[2] = {true, true};
    TestHost host([&](TestHost& h, void*) {
        // Signalled before the first Continue, so the test checks IsWorking while the worker is
        // surely inside its body.
        SetEvent(entered.get());
        while (h.Continue(kForever))
        {
            ++iterations;
            SetEvent(iteration.get());
        }
        // The stop is still in progress: no wait at all, although the wake was used up.
        afterStop[0] = h.Continue(kForever);
        afterStop[1] = h.Continue(kForever);
    });
    host.StartWorkerThread();
    ASSERT_EQ(WaitForSingleObject(entered.get(), kHangGuard), WAIT_OBJECT_0);
    EXPECT_TRUE(host.IsWorking());
    // Each wake is confirmed by an iteration before the next one is sent. Without this, wakes
    // could merge and the count would not be exactly 3.
    for (int i = 0; i < 3; ++i)
    {
        host.Wake();
        ASSERT_EQ(WaitForSingleObject(iteration.get(), kHangGuard), WAIT_OBJECT_0);
    }
    host.StopWorkerThread();
    // The counters are plain variables; they can be read here because the stop has waited for the
    // worker to end.
    EXPECT_EQ(iterations, 3);
    EXPECT_FALSE(afterStop[0]);
    EXPECT_FALSE(afterStop[1]);
    EXPECT_FALSE(host.IsWorking());
    EXPECT_TRUE(host.GetWorkerError().IsEmpty());
    EXPECT_EQ(host.GetFinishedEvent(), nullptr); // closed by the stop
}

TEST(KWorkerThreadHost, AWorkerThatThrowsLeavesItsErrorAndSignalsTheEnd)
{
    struct Case
    {
        const char* name;
        std::function<void()> raise;
        int32_t code;
        std::wstring description;
    } cases[] = {
        {"CKException",
         [] {
             const wchar_t* kMethodName_ = L"Test::Worker";
             throw K_ERROR(KE_DELETE_FILE).AddInfo(L"File", L"x.txt");
         },
         KE_DELETE_FILE, L"Failed to delete file.\n\tFile:\tx.txt\n"},
        {"std", [] { throw std::runtime_error("boom"); }, KE_STD_EXCEPTION, L"std exception caught: boom\n"},
        {"wchar_t*", [] { throw L"wide"; }, KE_WCHAR_EXCEPTION, L"wchar_t* exception caught: wide\n"},
        {"int", [] { throw 5; }, KE_UNHANDLED,
         L"Unhandled exception caught (Possibly caused by access violation)\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestHost host([&](TestHost&, void*) { c.raise(); });
        host.StartWorkerThread();
        ASSERT_EQ(WaitForSingleObject(host.GetFinishedEvent(), kHangGuard), WAIT_OBJECT_0);
        EXPECT_FALSE(host.IsWorking());
        CKException error = host.GetWorkerError();
        // Exactly one code is expected, so the worker's error is stored as it is and not wrapped
        // in a second one.
        EXPECT_EQ(ktest::ErrorChain(error), std::vector<int32_t>{c.code});
        EXPECT_EQ(error.GetDescription(), c.description);
        // The runner's name has to appear for every kind of thrown value, including those that
        // carry no trace of their own.
        EXPECT_NE(error.GetStackTrace().find(L"CKWorkerThreadHost::WorkerThreadRunner"), std::wstring::npos);
        // The finished event was taken above; the stop must not depend on it.
        host.StopWorkerThread();
        EXPECT_FALSE(host.GetWorkerError().IsEmpty()); // stays for the controlling side
    }
}

TEST(KWorkerThreadHost, ParameterReachesTheWorkerAndIsReleasedBeforeTheEnd)
{
    struct Payload
    {
        int value;
    };
    // The pointer is moved into the host, so the test keeps no reference and the weak pointer can
    // tell when the payload is freed.
    auto payload = std::make_shared<Payload>(Payload{41});
    std::weak_ptr<Payload> watch = payload;
    int seen = 0;
    TestHost host([&](TestHost&, void* p) { seen = static_cast<Payload*>(p)->value + 1; });
    host.StartWorkerThread(std::move(payload));
    ASSERT_EQ(WaitForSingleObject(host.GetFinishedEvent(), kHangGuard), WAIT_OBJECT_0);
    EXPECT_EQ(seen, 42);
    // Checked right after the finished event and without a stop, so the release must come before
    // the signal.
    EXPECT_TRUE(watch.expired());
}

TEST(KWorkerThreadHost, StartingAgainStopsThePreviousWorkerAndClearsItsError)
{
    KHandle entered = NewEvent();
    int run = 0;
    int stoppedRuns = 0;
    TestHost host([&](TestHost& h, void*) {
        ++run;
        // Only the first run throws; later runs loop until they are stopped.
        if (run == 1)
            throw std::runtime_error("first");
        SetEvent(entered.get());
        while (h.Continue(kForever))
        {
        }
        ++stoppedRuns;
    });
    host.StartWorkerThread();
    ASSERT_EQ(WaitForSingleObject(host.GetFinishedEvent(), kHangGuard), WAIT_OBJECT_0);
    EXPECT_TRUE(host.GetWorkerError().HasErrorCode(KE_STD_EXCEPTION));

    host.StartWorkerThread();
    EXPECT_TRUE(host.GetWorkerError().IsEmpty());
    ASSERT_EQ(WaitForSingleObject(entered.get(), kHangGuard), WAIT_OBJECT_0);
    host.StartWorkerThread(); // the looping second run is stopped first
    // Already 1 when the start returns, which shows that it waited for the second run to end. The
    // first run threw before reaching the counter and adds nothing.
    EXPECT_EQ(stoppedRuns, 1);
    ASSERT_EQ(WaitForSingleObject(entered.get(), kHangGuard), WAIT_OBJECT_0);
    EXPECT_EQ(run, 3);
    // The destructor stops the third.
}

TEST(KWorkerThreadHost, WorkerRunsAtTheHostsPriority)
{
    // A start value that differs from the expected priority, so a worker that never stored one is
    // noticed.
    int priority = 12345;
    TestHost host([&](TestHost& h, void*) {
        h.Continue(kForever); // woken once the start has set the priority
        priority = GetThreadPriority(GetCurrentThread());
    });
    host.SetPriority(THREAD_PRIORITY_BELOW_NORMAL);
    host.StartWorkerThread();
    // This may come before the worker has reached its wait, so the wake must be remembered or the
    // worker would sleep for the whole interval.
    host.Wake();
    ASSERT_EQ(WaitForSingleObject(host.GetFinishedEvent(), kHangGuard), WAIT_OBJECT_0);
    EXPECT_EQ(priority, THREAD_PRIORITY_BELOW_NORMAL);
}

namespace
{
LRESULT CALLBACK CountSent(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept
{
    // Answering 1 lets the worker count handled messages by adding up the results.
    if (msg == WM_APP)
        return 1;
    return DefWindowProcW(hwnd, msg, wp, lp);
}
} // namespace

// A window thread that stops a worker while the worker sends to one of its windows.
TEST(KWorkerThreadHost, StopHandlesWhatTheWorkerSendsToTheStoppingThread)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CountSent;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KTestWorkerSendWindow";
    RegisterClassW(&wc);
    // The window belongs to the test thread, so a message sent by the worker blocks it until this
    // thread takes in sent messages.
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                nullptr);
    ASSERT_NE(hwnd, nullptr);
    std::atomic<int> answered{0};
    TestHost host([&](TestHost& h, void*) {
        while (h.Continue(1))
            answered += int(SendMessageW(hwnd, WM_APP, 0, 0));
        // Gives the test thread time to be waiting inside StopWorkerThread when the last message
        // arrives.
        Sleep(50);
        answered += int(SendMessageW(hwnd, WM_APP, 0, 0)); // once more after the stop was asked
    });
    host.StartWorkerThread();
    // The loop can end only if Pause lets sent messages through to the window.
    while (answered == 0)
        CKMessageWait::Pause(5);
    const ULONGLONG start = GetTickCount64();
    host.StopWorkerThread();
    // A plain wait for the thread would deadlock: the worker waits in SendMessageW for this
    // thread, and this thread waits for the worker.
    EXPECT_LT(GetTickCount64() - start, 10000u);
    EXPECT_GT(answered.load(), 1);
    DestroyWindow(hwnd);
}

// A callback of the worker may stop the host that runs it: it cannot wait for its own thread.
TEST(KWorkerThreadHost, TheWorkerMayStopItsOwnHost)
{
    std::atomic<bool> returned{false};
    TestHost host([&](TestHost& h, void*) {
        h.StopWorkerThread();
        returned = true;
        // The stop request stays in force after the call returns, so Continue yields false at once
        // despite the long interval and the worker can finish.
        while (h.Continue(kForever))
        {
        }
    });
    host.StartWorkerThread();
    ASSERT_EQ(WaitForSingleObject(host.GetFinishedEvent(), kHangGuard), WAIT_OBJECT_0);
    EXPECT_TRUE(returned);
    host.StopWorkerThread(); // collects the ended thread
    EXPECT_FALSE(host.IsWorking());
}
