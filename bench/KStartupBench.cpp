// Times the start of two programs until the first window is shown and the program waits for input,
// the two in turn so that the load of a shared machine falls on both alike:
//   KStartupBench RUNS FOLDER REFERENCE PROGRAM
// prints each one's median and runs in milliseconds, and the ratio of the medians. Each run is ended
// by force once measured.
#include "KHandle.h"
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

namespace
{
struct Search
{
    DWORD pid;
    bool found;
};

bool HasVisibleWindow(DWORD pid)
{
    Search search{pid, false};
    EnumWindows(
        [](HWND wnd, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(wnd, &owner);
            if (owner == s->pid && IsWindowVisible(wnd))
            {
                RECT rc{};
                GetWindowRect(wnd, &rc);
                if (rc.right - rc.left > 100 && rc.bottom - rc.top > 100)
                    s->found = true;
            }
            return !s->found;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Milliseconds until the window shows and input is awaited; negative on failure.
double RunOnce(const std::wstring& folder, const std::wstring& program)
{
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                        &pi))
        return -1;
    KHandle process(pi.hProcess), thread(pi.hThread);
    double ms = -2;
    for (int i = 0; i < 6000; ++i)
    {
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0)
            break;
        if (HasVisibleWindow(pi.dwProcessId))
        {
            WaitForInputIdle(pi.hProcess, 30000);
            QueryPerformanceCounter(&end);
            ms = double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
            break;
        }
        Sleep(2);
    }
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 30000);
    return ms;
}

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Print(const wchar_t* name, const std::vector<double>& times)
{
    wprintf(L"%-10ls median %.1f ms; runs:", name, Median(times));
    for (double t : times)
        wprintf(L" %.1f", t);
    wprintf(L"\n");
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
    {
        fwprintf(stderr, L"usage: KStartupBench RUNS FOLDER REFERENCE PROGRAM\n");
        return 2;
    }
    const int runs = std::max(1, _wtoi(argv[1]));
    const std::wstring folder = argv[2];
    std::vector<double> reference, program;
    for (int i = 0; i < runs; ++i)
        for (auto* times : {&reference, &program})
        {
            const double ms = RunOnce(folder, times == &reference ? argv[3] : argv[4]);
            if (ms < 0)
            {
                fwprintf(stderr, L"run %d of %ls failed (%d)\n", i + 1,
                         times == &reference ? argv[3] : argv[4], int(ms));
                return 1;
            }
            times->push_back(ms);
        }
    Print(L"reference", reference);
    Print(L"program", program);
    wprintf(L"ratio %.2f\n", Median(program) / Median(reference));
    return 0;
}
