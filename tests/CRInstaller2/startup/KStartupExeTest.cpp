// The program itself, started as a user starts it, its windows found and answered as a user would.
#include "KGdiHandle.h"
#include "KHandle.h"
#include "KInstallerProgram.h"
#include "KStartupMedia.h"
#include "KStartupSequence.h"
#include "KTestWait.h"
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using namespace std::chrono;

using Program = ktest::InstallerProgram;

// For a window of another process GetWindowTextW reads the stored caption and sends no message, so
// a program that hangs cannot block the test. Longer texts are cut to 511 characters, and a
// failure gives an empty string.
std::wstring TextOf(HWND hwnd)
{
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
}

std::vector<HWND> WindowsOf(DWORD processId)
{
    return ktest::VisibleWindowsOf(processId);
}

// The first visible window of the process, waiting up to the time.
HWND WaitForWindowOf(const Program& program, milliseconds timeout)
{
    HWND window = nullptr;
    ktest::WaitUntil(
        [&] {
            const std::vector<HWND> found = WindowsOf(program.Id());
            // Assigned anew on each try, so after the time has run out the function returns null,
            // also for a program that has already ended.
            window = found.empty() ? nullptr : found[0];
            return window != nullptr;
        },
        timeout);
    return window;
}

// Goes through the direct children only and wants the whole text to be equal.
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
    // A failed ASSERT leaves only this function. The calling test goes on and then sees that the
    // program does not end.
    ASSERT_NE(button, nullptr) << "no button " << id;
    // Posted, because a sent click would return only after the other process had handled it,
    // including whatever the button sets off.
    PostMessageW(button, BM_CLICK, 0, 0);
}

// Counts the wake-up messages. It outlives a single test, so the test sets it to 0 before it
// starts the program.
std::atomic<int> g_becomeVisible{0};

// Stands in for the main window of a running first instance. It is called on the test's own
// thread, while WaitExit serves the messages there.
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
    // The window has the class of the real main window, so the program started next takes this
    // process for an instance that is already running.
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
    // The window has to go first, since a class cannot be unregistered while a window of it
    // exists.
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
    // With a user present, an error that was shown and confirmed ends with 0. The same missing
    // file gives 1 in the unattended run further down.
    EXPECT_EQ(program.WaitExit(seconds(30)), 0u);
}

TEST(StartupProgram, DotnetPromptWhenTheFrameworkIsMissing)
{
    ktest::StartupMedia media;
    {
        // The blocks keep the two settings apart: this guard ends before the next one sets the
        // opposite value.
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
        // The test leaves this program at its window. Its destructor ends it by force, and does so
        // before the guard and the medium go, as they were made earlier.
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
    // Both rows share one medium and the deleted configuration is not put back, so the row that
    // deletes it must come last.
    for (const Row& row : {Row{"framework missing", false, true}, Row{"configuration missing", true, false}})
    {
        SCOPED_TRACE(row.what);
        ktest::DotnetGuard dotnet(row.dotnet);
        if (!row.config)
            DeleteFileW((media / L"SetupConfig.xml").c_str());
        Program program(media.Path(), L"/q");
        ASSERT_TRUE(program.Started());
        bool windowShown = false;
        // Nobody answers a window here, so a program that waited for a click would run into the 60
        // seconds and give StillRunning in place of 1.
        EXPECT_EQ(program.WaitExit(seconds(60),
                                   [&] { windowShown = windowShown || !WindowsOf(program.Id()).empty(); }),
                  1u);
        EXPECT_FALSE(windowShown);
    }
}
