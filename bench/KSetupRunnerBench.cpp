// Runs 20 instant EXE setups through the setup runner and compares the total with 20 bare process
// starts measured in the same run; also the longest gap between the end of one setup and the start
// of the next (at most two polling intervals), and the CPU the idle runner uses.
// The setups are this program itself, started with "--exit".
#include "KException.h"
#include "KFormat.h"
#include "KProcess.h"
#include "KProgramConfig.h"
#include "KSetupRunner.h"
#include "KXmlPath.h"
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
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1 && std::wstring(argv[1]) == L"--exit")
        return 0;
    try
    {
        const std::wstring self = SelfPath();

        double bare = 0;
        for (int i = 0; i < kSetups; ++i)
        {
            const double t0 = Now();
            CKProcess process;
            process.Run(self, L"--exit", L"");
            WaitForSingleObject(process.GetProcessHandle(), INFINITE);
            bare += Now() - t0;
        }

        std::vector<std::unique_ptr<CKProgramConfig>> programs;
        for (int i = 0; i < kSetups; ++i)
            programs.push_back(Program(i, self));
        Timing timing;
        CKSetupRunner runner;
        for (auto& program : programs)
            runner.AddProgramConfig(program.get(), L"");
        const double t0 = Now();
        runner.Start(true, &timing, false);
        WaitForSingleObject(timing.done, INFINITE);
        const double total = Now() - t0;

        double maxGap = 0;
        for (size_t i = 0; i + 1 < timing.ends.size() && i + 1 < timing.starts.size(); ++i)
            maxGap = std::max(maxGap, timing.starts[i + 1] - timing.ends[i]);

        // The queue is empty now: the runner only polls.
        const double cpu0 = ProcessCpuSeconds(), idle0 = Now();
        Sleep(3000);
        const double idleCpu = ProcessCpuSeconds() - cpu0, idleWall = Now() - idle0;
        runner.StopInstallation();

        wprintf(L"%d instant setups through the runner: %.3f s (%.1f ms each), %d failed\n", kSetups, total,
                total * 1000 / kSetups, timing.failures);
        wprintf(L"%d bare process starts:                %.3f s (%.1f ms each)\n", kSetups, bare,
                bare * 1000 / kSetups);
        wprintf(L"ratio runner / bare: %.2f\n", total / bare);
        wprintf(L"longest gap from one end to the next start: %.1f ms (limit %lu ms)\n", maxGap * 1000,
                2 * CKSetupRunner::PollInterval);
        wprintf(L"idle runner: %.1f ms CPU in %.1f s (%.3f%%)\n", idleCpu * 1000, idleWall,
                idleCpu * 100 / idleWall);
        return timing.failures == 0 ? 0 : 1;
    }
    catch (CKException& e)
    {
        wprintf(L"%s\n", e.GetFullDescription().c_str());
        return 1;
    }
}
