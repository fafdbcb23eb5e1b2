// Runs 20 instant EXE setups through the setup runner and compares the time with 20 bare process
// starts, the two in turn for several rounds (target: runner / bare at most 1.3); also the cost of
// the environment refresh before each setup, the longest gap between the end of one setup and the
// start of the next (at most two polling intervals), and the CPU the idle runner uses.
//   SetupRunnerBench [rounds, default 5]
// The setups are this program itself, started with "--exit".
#include "KException.h"
#include "KFormat.h"
#include "KProcess.h"
#include "KProcessEnvironment.h"
#include "KProgramConfig.h"
#include "KSetupRunner.h"
#include "KXmlPath.h"
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <windows.h>

namespace
{
const int kSetups = 20;

double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

std::wstring SelfPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::unique_ptr<CKProgramConfig> Program(int index, const std::wstring& setup)
{
    XmlNode root;
    XmlParseSettings settings;
    root.Load(KFormat(L"<c><programs><program id=\"setup%d\"><setup-prog path=\"%s\" type=\"exe\" "
                      L"arg-silent=\"--exit\"/></program></programs></c>",
                      index, setup.c_str()),
              settings);
    return std::make_unique<CKProgramConfig>(*SelectNode(&root, L"programs/program"), L"en-uk", Media, L"");
}

class Timing : public CKSetupRunner::CKSetupRunnerCallback
{
public:
    std::mutex mutex;
    std::vector<double> starts, ends;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int failures = 0;

    void OnSetupStarted(const std::wstring&) override
    {
        std::lock_guard<std::mutex> l(mutex);
        starts.push_back(Now());
    }
    void OnSetupEnded(const std::wstring&, bool succeeded, bool, bool) override
    {
        std::lock_guard<std::mutex> l(mutex);
        ends.push_back(Now());
        failures += !succeeded;
        if (ends.size() == size_t(kSetups))
            SetEvent(done);
    }
    void OnSetupProgress(const std::wstring&, double) override {}
    void OnSetupsCanceled() override {}
};

// One round: the bare starts, then the same number of setups through a fresh runner.
struct Round
{
    double bare = 0, runner = 0, maxGap = 0;
    int failures = 0;
};

Round RunRound(const std::wstring& self, std::vector<std::unique_ptr<CKProgramConfig>>& programs)
{
    Round round;
    for (int i = 0; i < kSetups; ++i)
    {
        const double t0 = Now();
        CKProcess process;
        process.Run(self, L"--exit", L"");
        WaitForSingleObject(process.GetProcessHandle(), INFINITE);
        round.bare += Now() - t0;
    }
    Timing timing;
    CKSetupRunner runner;
    for (auto& program : programs)
        runner.AddProgramConfig(program.get(), L"");
    const double t0 = Now();
    runner.Start(true, &timing, false);
    WaitForSingleObject(timing.done, INFINITE);
    round.runner = Now() - t0;
    runner.StopInstallation();
    for (size_t i = 0; i + 1 < timing.ends.size() && i + 1 < timing.starts.size(); ++i)
        round.maxGap = std::max(round.maxGap, timing.starts[i + 1] - timing.ends[i]);
    round.failures = timing.failures;
    return round;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1 && std::wstring(argv[1]) == L"--exit")
        return 0;
    const int rounds = std::max(1, argc > 1 ? _wtoi(argv[1]) : 5);
    const double target = 1.3;
    try
    {
        const std::wstring self = SelfPath();
        std::vector<std::unique_ptr<CKProgramConfig>> programs;
        for (int i = 0; i < kSetups; ++i)
            programs.push_back(Program(i, self));

        // The machine is shared: bare starts and runner setups take turns, round by round, and the
        // median of the rounds' ratios counts.
        std::vector<double> bare, runner, ratios;
        double maxGap = 0;
        int failures = 0;
        for (int r = 0; r < rounds; ++r)
        {
            const Round round = RunRound(self, programs);
            bare.push_back(round.bare * 1000 / kSetups);
            runner.push_back(round.runner * 1000 / kSetups);
            ratios.push_back(round.runner / round.bare);
            maxGap = std::max(maxGap, round.maxGap);
            failures += round.failures;
        }

        // The environment refresh that precedes every setup, on its own.
        std::vector<double> refresh;
        for (int i = 0; i < kSetups; ++i)
        {
            const double t0 = Now();
            CKProcessEnvironment::Refresh();
            refresh.push_back((Now() - t0) * 1000);
        }

        // The queue is empty now: the runner only polls.
        CKSetupRunner idleRunner;
        Timing idleTiming;
        idleRunner.Start(true, &idleTiming, false);
        const double cpu0 = ProcessCpuSeconds(), idle0 = Now();
        Sleep(3000);
        const double idleCpu = ProcessCpuSeconds() - cpu0, idleWall = Now() - idle0;
        idleRunner.StopInstallation();

        auto list = [](const std::vector<double>& values) {
            for (double v : values)
                wprintf(L" %.1f", v);
            wprintf(L"\n");
        };
        wprintf(L"%d rounds of %d instant setups through the runner and %d bare process starts, in turn\n",
                rounds, kSetups, kSetups);
        wprintf(L"through the runner: median %.1f ms each; rounds:", Median(runner));
        list(runner);
        wprintf(L"bare process start: median %.1f ms each; rounds:", Median(bare));
        list(bare);
        wprintf(L"environment refresh before a setup: median %.2f ms\n", Median(refresh));
        wprintf(L"%d setups failed\n", failures);
        const double ratio = Median(ratios);
        wprintf(L"ratio runner / bare: median of rounds %.2f (best %.2f) (target <= %.1f): %ls\n", ratio,
                *std::min_element(ratios.begin(), ratios.end()), target,
                ratio <= target ? L"met" : L"MISSED");
        wprintf(L"longest gap from one end to the next start: %.1f ms (limit %lu ms): %ls\n", maxGap * 1000,
                2 * CKSetupRunner::PollInterval,
                maxGap * 1000 <= 2 * CKSetupRunner::PollInterval ? L"met" : L"MISSED");
        wprintf(L"idle runner: %.1f ms CPU in %.1f s (%.3f%%)\n", idleCpu * 1000, idleWall,
                idleCpu * 100 / idleWall);
        return failures == 0 ? 0 : 1;
    }
    catch (CKException& e)
    {
        wprintf(L"%s\n", e.GetFullDescription().c_str());
        return 1;
    }
}
