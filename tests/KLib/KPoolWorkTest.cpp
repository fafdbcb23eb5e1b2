#include "KPoolWork.h"
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

// Every submitted run happens, off the caller's thread, on no more threads than the machine has
// processors, and Wait publishes what the runs wrote.
TEST(KPoolWork, EverySubmittedRunEndsBeforeWaitReturnsOnAtMostOneThreadPerProcessor)
{
    std::mutex lock;
    std::set<DWORD> threads;
    std::atomic<int> runs{0};
    int plain = 0; // written by the runs without atomics: the wait must publish it
    CKPoolWork work([&]() noexcept {
        ::Sleep(20); // long enough that later runs find the first threads busy
        std::lock_guard<std::mutex> hold(lock);
        threads.insert(::GetCurrentThreadId());
        ++plain;
        ++runs;
    });
    const int count = 12;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(work.Submit());
    work.Wait();
    EXPECT_EQ(runs.load(), count);
    EXPECT_EQ(plain, count);
    EXPECT_EQ(threads.count(::GetCurrentThreadId()), 0u);
    EXPECT_GE(threads.size(), 1u);
    EXPECT_LE(threads.size(), size_t(std::max(1u, std::thread::hardware_concurrency())));

    // Reused: a second round runs as well, and a work destroyed with runs pending waits for them.
    std::atomic<int> late{0};
    {
        CKPoolWork again([&]() noexcept {
            ::Sleep(30);
            ++late;
        });
        ASSERT_TRUE(again.Submit());
        ASSERT_TRUE(again.Submit());
    }
    EXPECT_EQ(late.load(), 2);
}
