// Programs added from several threads while setups run, and cancels at random moments.
#include "KRunnerTestHelpers.h"
#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>
#include <thread>

using ktest::Event;
using ktest::Recorder;
using ktest::TestRunner;

namespace
{
// The lines of this process's log that tell of failures, error records included.
std::string FailureLines()
{
    std::wistringstream log(ktest::ProcessLogText());
    std::wstring line, out;
    while (std::getline(log, line))
        if (line.find(L"rror") != std::wstring::npos || line.find(L"failed") != std::wstring::npos)
            out += line + L"\n";
    return KWideToUtf8(out);
}
} // namespace

TEST(CKSetupRunner, AddingAndCancellingFromOtherThreads)
{
    std::mt19937 random(12345);
    for (int round = 0; round < 4; ++round)
    {
        const bool cancel = round % 2 == 1;
        const int threads = 3, perThread = 4;
        std::vector<std::unique_ptr<CKProgramConfig>> programs;
        std::vector<std::unique_ptr<CKInstallStatus>> statuses;
        for (int i = 0; i < threads * perThread; ++i)
        {
            const int code = i % 3 == 0 ? 1603 : 0;
            programs.push_back(
                ktest::FixtureProgram(KFormat(L"r%dp%d", round, i), KFormat(L"%d %d", i % 4 * 20, code)));
            statuses.push_back(std::make_unique<CKInstallStatus>());
            statuses.back()->AttachProgramConfig(programs.back().get());
        }
        Recorder recorder;
        TestRunner runner;
        std::atomic<bool> busyInCallback{false};
        // Handlers ask the runner, as the installer's do, while other threads change it.
        recorder.hook = [&](const Event& e) {
            if (e.kind != L"progress")
                busyInCallback = runner.HasInstallsInProgress() || runner.IsSuccesfull() || busyInCallback;
        };
        runner.AddProgramConfig(programs[0].get(), L"");
        runner.Start(true, &recorder, false);
        std::vector<std::thread> adders;
        for (int t = 0; t < threads; ++t)
            adders.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i)
                {
                    const int index = t * perThread + i;
                    if (index == 0)
                        continue;
                    Sleep(DWORD(30 * i + 10 * t));
                    runner.AddProgramConfig(programs[size_t(index)].get(), L"");
                    runner.HasInstallsInProgress();
                }
            });
        if (cancel)
        {
            Sleep(DWORD(std::uniform_int_distribution<int>(0, 1500)(random)));
            runner.Cancel();
        }
        for (std::thread& t : adders)
            t.join();
        if (cancel)
        {
            ASSERT_TRUE(recorder.WaitCanceled()) << round;
        }
        else
        {
            ASSERT_TRUE(recorder.WaitEnded(programs.size())) << round;
        }
        runner.StopInstallation();

        // Every program ends at most once, and never after it was marked canceled; without a
        // cancel every program ends.
        std::map<std::wstring, int> ends, starts;
        size_t canceledCalls = 0;
        for (const Event& e : recorder.Events())
        {
            if (e.kind == L"ended")
                ++ends[e.id];
            else if (e.kind == L"started")
                ++starts[e.id];
            else if (e.kind == L"canceled")
                ++canceledCalls;
        }
        EXPECT_EQ(canceledCalls, cancel ? 1u : 0u) << round;
        for (size_t i = 0; i < programs.size(); ++i)
        {
            const std::wstring id = programs[i]->GetProgramID();
            EXPECT_LE(ends[id], 1) << KWideToUtf8(id);
            // Every setup here can be started: an end without a start is a start that failed, and
            // the runner logged why.
            EXPECT_EQ(starts[id], ends[id]) << KWideToUtf8(id) << "\n" << FailureLines();
            if (!cancel)
            {
                EXPECT_EQ(ends[id], 1) << KWideToUtf8(id);
            }
            if (statuses[i]->GetState() == CKInstallStatus::Canceled)
            {
                EXPECT_EQ(ends[id], 0) << KWideToUtf8(id);
            }
        }
    }
}
