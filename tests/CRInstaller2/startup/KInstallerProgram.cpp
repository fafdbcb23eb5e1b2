/*
 * Starts the installer as a child process, waits for its end while serving the calling thread's
 * own windows, and finds the windows a process shows. The process handle is the shared state: it
 * stays invalid if the start fails, and the destructor uses it to end a program that is still
 * running.
 */
#include "KInstallerProgram.h"
#include "KTestSupport.h"

namespace ktest
{
InstallerProgram::InstallerProgram(const std::wstring& folder, const std::wstring& tail)
{
    const std::wstring exe = KTEST_BUILT("CRInstaller2/CRInstaller2.exe");
    std::wstring commandLine = L"\"" + exe + L"\" " + tail;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                       &pi))
    {
        m_process.reset(pi.hProcess);
        // Owned only to be closed at the end of this block, as the thread handle is not needed.
        KHandle thread(pi.hThread);
        m_id = pi.dwProcessId;
    }
}

InstallerProgram::~InstallerProgram()
{
    if (m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT)
    {
        TerminateProcess(m_process.get(), 99);
        // TerminateProcess only starts the ending. Waiting for it lets go of the current folder
        // and open files before a test removes them.
        WaitForSingleObject(m_process.get(), 10000);
    }
}

DWORD InstallerProgram::WaitExit(std::chrono::milliseconds timeout, const std::function<void()>& seen)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    HANDLE process = m_process.get();
    while (std::chrono::steady_clock::now() < end)
    {
        if (seen)
            seen();
        // Wakes for the end of the process, a message or after 50 ms. Serving messages matters
        // when the child sends one to a window of this thread, since the child would otherwise
        // hang until it is answered.
        const DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, 50, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0)
        {
            DWORD code = StillRunning;
            GetExitCodeProcess(process, &code);
            return code;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return StillRunning;
}

std::vector<HWND> VisibleWindowsOf(DWORD processId)
{
    struct Search
    {
        DWORD pid;
        std::vector<HWND> found;
    } search{processId, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            if (pid == s->pid && IsWindowVisible(hwnd))
                s->found.push_back(hwnd);
            // TRUE goes on to the next top-level window, so the list is complete and not cut at
            // the first match.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}
} // namespace ktest
