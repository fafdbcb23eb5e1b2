// The program itself, started as a user starts it, its windows found and answered as a user would.
#include "KGdiHandle.h"
#include "KHandle.h"
#include "KStartupMedia.h"
#include "KStartupSequence.h"
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using namespace std::chrono;

const DWORD kStillRunning = 0xFFFFFFFF;

// The program running in a folder; ended by force if a test leaves it running.
class Program
{
public:
    Program(const std::wstring& folder, const std::wstring& tail)
    {
        const std::wstring exe = KTEST_BUILT("CRInstaller2/CRInstaller2.exe");
        std::wstring commandLine = L"\"" + exe + L"\" " + tail;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        if (CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                           &si, &pi))
        {
            m_process.reset(pi.hProcess);
            KHandle thread(pi.hThread);
            m_id = pi.dwProcessId;
        }
    }
    ~Program()
    {
        if (m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT)
        {
            TerminateProcess(m_process.get(), 99);
            WaitForSingleObject(m_process.get(), 10000);
        }
    }
    bool Started() const { return m_process.valid(); }
    DWORD Id() const { return m_id; }

    // The exit code, or kStillRunning after the time. Messages sent to this thread's windows are
    // handled meanwhile; seen is called on every round.
    DWORD WaitExit(milliseconds timeout, const std::function<void()>& seen = nullptr)
    {
        const auto end = steady_clock::now() + timeout;
        HANDLE process = m_process.get();
        while (steady_clock::now() < end)
        {
            if (seen)
                seen();
            const DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, 50, QS_ALLINPUT);
            if (r == WAIT_OBJECT_0)
            {
                DWORD code = kStillRunning;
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
        return kStillRunning;
    }

private:
    KHandle m_process;
    DWORD m_id = 0;
};

std::wstring TextOf(HWND hwnd)
{
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
}

// The visible top-level windows of a process.
std::vector<HWND> WindowsOf(DWORD processId)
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
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The first visible window of the process, waiting up to the time.
HWND WaitForWindowOf(const Program& program, milliseconds timeout)
{
    const auto end = steady_clock::now() + timeout;
    while (steady_clock::now() < end)
    {
        const std::vector<HWND> found = WindowsOf(program.Id());
        if (!found.empty())
            return found[0];
        Sleep(50);
    }
    return nullptr;
}

bool HasChildText(HWND dialog, const std::wstring& text)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (TextOf(child) == text)
            return true;
    return false;
}

// Presses a button of a window of another process as a click would.
void Press(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    PostMessageW(button, BM_CLICK, 0, 0);
}

std::atomic<int> g_becomeVisible{0};

LRESULT CALLBACK FirstInstanceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KBECOME_VISIBLE && wParam == 0 && lParam == 0)
        ++g_becomeVisible;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
} // namespace

TEST(StartupProgram, SecondStartWakesTheFirstAndEnds)
{
    ktest::StartupMedia media;
    ktest::DotnetGuard dotnet(true);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FirstInstanceProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = CKStartupSequence::MainWindowClass;
    // An in-process start-up of an earlier test may have registered the class in this process.
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
    ASSERT_TRUE(RegisterClassW(&wc));
    KWindowHandle first(CreateWindowExW(0, CKStartupSequence::MainWindowClass, L"first", WS_OVERLAPPEDWINDOW,
                                        0, 0, 200, 100, nullptr, nullptr, wc.hInstance, nullptr));
    ASSERT_TRUE(first.valid());
    g_becomeVisible = 0;

    Program second(media.Path(), L"");
    ASSERT_TRUE(second.Started());
    bool windowShown = false;
    EXPECT_EQ(
        second.WaitExit(seconds(60), [&] { windowShown = windowShown || !WindowsOf(second.Id()).empty(); }),
        0u);
    EXPECT_EQ(g_becomeVisible.load(), 1);
    EXPECT_FALSE(windowShown);
    first.reset();
    UnregisterClassW(CKStartupSequence::MainWindowClass, wc.hInstance);
}

TEST(StartupProgram, MissingSetupConfigShowsTheErrorAndEndsNormally)
{
    ktest::StartupMedia media;
    ktest::DotnetGuard dotnet(true);
    DeleteFileW((media / L"SetupConfig.xml").c_str());
    Program program(media.Path(), L"");
    ASSERT_TRUE(program.Started());
    HWND box = WaitForWindowOf(program, seconds(60));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextOf(box), L"Valdor Software Installer");
    EXPECT_TRUE(HasChildText(box, L"The operation could not be completed."));
    Press(box, IDOK);
    EXPECT_EQ(program.WaitExit(seconds(30)), 0u);
}

TEST(StartupProgram, DotnetPromptWhenTheFrameworkIsMissing)
{
    ktest::StartupMedia media;
    {
        ktest::DotnetGuard dotnet(false);
        Program program(media.Path(), L"");
        ASSERT_TRUE(program.Started());
        HWND prompt = WaitForWindowOf(program, seconds(60));
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(TextOf(prompt), L".NET Framework");
        Press(prompt, IDCANCEL); // declined: a normal end
        EXPECT_EQ(program.WaitExit(seconds(30)), 0u);
    }
    {
        // With the value present the program goes on to its next window, which is not the prompt.
        ktest::DotnetGuard dotnet(true);
        Program program(media.Path(), L"");
        HWND next = WaitForWindowOf(program, seconds(60));
        ASSERT_NE(next, nullptr);
        EXPECT_NE(TextOf(next), L".NET Framework");
    }
}

TEST(StartupProgram, UnattendedFailuresNeverWaitForAClick)
{
    ktest::StartupMedia media;
    struct Row
    {
        const char* what;
        bool dotnet;
        bool config;
    };
    for (const Row& row : {Row{"framework missing", false, true}, Row{"configuration missing", true, false}})
    {
        SCOPED_TRACE(row.what);
        ktest::DotnetGuard dotnet(row.dotnet);
        if (!row.config)
            DeleteFileW((media / L"SetupConfig.xml").c_str());
        Program program(media.Path(), L"/q");
        ASSERT_TRUE(program.Started());
        bool windowShown = false;
        EXPECT_EQ(program.WaitExit(seconds(60),
                                   [&] { windowShown = windowShown || !WindowsOf(program.Id()).empty(); }),
                  1u);
        EXPECT_FALSE(windowShown);
    }
}
