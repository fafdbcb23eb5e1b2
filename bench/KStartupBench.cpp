// Times the start of a program until its first window is shown and the program waits for input:
//   KStartupBench RUNS FOLDER PROGRAM [ARGUMENTS...]
// prints the median and every run in milliseconds. Each run is ended by force once measured.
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
double RunOnce(const std::wstring& folder, std::wstring commandLine)
{
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                        &pi))
        return -1;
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
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ms;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4)
    {
        fwprintf(stderr, L"usage: KStartupBench RUNS FOLDER PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const int runs = std::max(1, _wtoi(argv[1]));
    const std::wstring folder = argv[2];
    std::wstring commandLine = L"\"" + std::wstring(argv[3]) + L"\"";
    for (int i = 4; i < argc; ++i)
        commandLine += L" " + std::wstring(argv[i]);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const double ms = RunOnce(folder, commandLine);
        if (ms < 0)
        {
            fwprintf(stderr, L"run %d failed (%d)\n", i + 1, int(ms));
            return 1;
        }
        times.push_back(ms);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    wprintf(L"median %.1f ms; runs:", sorted[sorted.size() / 2]);
    for (double t : times)
        wprintf(L" %.1f", t);
    wprintf(L"\n");
    return 0;
}
