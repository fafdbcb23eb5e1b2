// The engine driven the way the wizard drives it: status clients that send to a window of the test
// thread, Cancel and Clear pressed on that thread, and receivers that cancel the object calling them.
#include "KInstallerTestHelpers.h"
#include "KMessageWait.h"

using ktest::NamedEvent;
using ktest::Site;
using ktest::TestInstaller;
using namespace std::chrono_literals;

namespace
{
// A window of the calling thread that counts what it is sent.
class CountingWindow
{
public:
    CountingWindow()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KTestStatusWindow";
        RegisterClassW(&wc); // a second registration fails harmlessly
        m_hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                 nullptr);
    }
    ~CountingWindow() { DestroyWindow(m_hwnd); }
    HWND Handle() const { return m_hwnd; }
    static std::atomic<int> received;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept
    {
        if (msg == WM_APP)
        {
            ++received;
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    HWND m_hwnd;
};
std::atomic<int> CountingWindow::received{0};

// A program row's bridge as the wizard builds it: every change is carried to the window with a call
// that waits for the window's thread. From other threads it lingers a little first, so that a
// notification is on its way most of the time.
class WindowClient : public CKInstallStatus::CClient
{
public:
    explicit WindowClient(HWND hwnd) : m_hwnd(hwnd), m_thread(GetCurrentThreadId()) {}
    void IS_OnStatusChange(CKInstallStatus*) override { Send(); }
    void IS_OnStatusProgress(CKInstallStatus*) override { Send(); }

private:
    void Send()
    {
        if (GetCurrentThreadId() != m_thread)
            Sleep(20);
        SendMessageW(m_hwnd, WM_APP, 0, 0);
    }
    HWND m_hwnd;
    DWORD m_thread;
};

// Handles sent messages until the condition holds; false after the time limit.
bool PumpUntil(const std::function<bool()>& done, int seconds)
{
    const ULONGLONG end = GetTickCount64() + ULONGLONG(seconds) * 1000;
    while (!done())
    {
        if (GetTickCount64() > end)
            return false;
        CKMessageWait::Pause(10);
    }
    return true;
}

void Watch(Site& s, WindowClient& client)
{
    for (auto& record : s.records)
        record->AddClient(&client);
}

ULONGLONG Elapsed(ULONGLONG start)
{
    return GetTickCount64() - start;
}
} // namespace

TEST(EngineThreads, CancelDuringAThrottledDownloadReturnsWhileClientsSendToTheWindow)
{
    Site s;
    ktest::WriteBytes(s.site / L"big.bin", std::string(3 * 1024 * 1024, 'x'));
    CountingWindow window;
    ASSERT_NE(window.Handle(), nullptr);
    WindowClient client(window.Handle());
    TestInstaller installer;
    installer.AddProgramConfig(s.Web(L"B", L"/slow/big.bin?rate=400000", s.fixtureSha1, 3 * 1024 * 1024));
    installer.AddProgramConfig(s.Web(L"C", L"/c.exe", s.fixtureSha1, s.fixtureSize));
    Watch(s, client);
    installer.Start(true, false);
    ASSERT_TRUE(PumpUntil([&] { return s.Record(0)->GetProgress() > 0.05f; }, 60)) << installer.Log();

    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(installer.Cancel());
    EXPECT_LT(Elapsed(start), 5000u);
    ASSERT_TRUE(PumpUntil([&] { return installer.Finished() > 0; }, 10)) << installer.Log();
    PumpUntil([] { return false; }, 1);
    EXPECT_EQ(installer.Finished(), 1);
    EXPECT_EQ(s.Record(0)->GetState(), CKInstallStatus::Canceled);
    EXPECT_EQ(s.Record(1)->GetState(), CKInstallStatus::Canceled);
    EXPECT_GT(CountingWindow::received.load(), 0);
    for (auto& record : s.records)
        record->RemoveClient(&client);
}

TEST(EngineThreads, CancelAndClearDuringASetupReturnWhileClientsSendToTheWindow)
{
    Site s;
    CountingWindow window;
    WindowClient client(window.Handle());
    NamedEvent go;
    {
        TestInstaller installer;
        installer.AddProgramConfig(s.Media(L"A", L"--wait " + go.Name() + L" 0"));
        installer.AddProgramConfig(s.Media(L"B", L"0 0"));
        Watch(s, client);
        installer.Start(true, false);
        ASSERT_TRUE(PumpUntil([&] { return s.Record(0)->GetState() == CKInstallStatus::Installing; }, 60));
        PumpUntil([] { return false; }, 1); // the runner's ticks reach the window meanwhile

        ULONGLONG start = GetTickCount64();
        EXPECT_FALSE(installer.Cancel());
        EXPECT_LT(Elapsed(start), 5000u);
        EXPECT_EQ(s.Record(1)->GetState(), CKInstallStatus::Canceled);
        go.Set();
        ASSERT_TRUE(PumpUntil([&] { return installer.Finished() > 0; }, 60)) << installer.Log();
        PumpUntil([] { return false; }, 1);
        EXPECT_EQ(installer.Finished(), 1);
    }
    // Clear waits for the runner's thread, which is sending to the window at that moment.
    NamedEvent again;
    Site t;
    WindowClient other(window.Handle());
    TestInstaller installer;
    installer.AddProgramConfig(t.Media(L"A", L"--wait " + again.Name() + L" 0"));
    Watch(t, other);
    installer.Start(true, false);
    ASSERT_TRUE(PumpUntil([&] { return t.Record(0)->GetState() == CKInstallStatus::Installing; }, 60));
    PumpUntil([] { return false; }, 1);
    const ULONGLONG start = GetTickCount64();
    installer.Clear();
    EXPECT_LT(Elapsed(start), 5000u);
    EXPECT_EQ(installer.Finished(), 0); // Clear tells nothing
    again.Set();
    for (auto& record : s.records)
        record->RemoveClient(&client);
    for (auto& record : t.records)
        record->RemoveClient(&other);
}

TEST(EngineThreads, AReceiverMayCancelTheInstallerThatCalledIt)
{
    // From a download's progress, on the platform's HTTP thread.
    {
        Site s;
        ktest::WriteBytes(s.site / L"big.bin", std::string(2 * 1024 * 1024, 'x'));
        TestInstaller installer;
        installer.AddProgramConfig(s.Web(L"B", L"/slow/big.bin?rate=400000", s.fixtureSha1, 2 * 1024 * 1024));
        installer.AddProgramConfig(s.Web(L"C", L"/c.exe", s.fixtureSha1, s.fixtureSize));
        std::atomic<bool> once{false};
        installer.onProgress = [&](int, int64_t received) {
            if (received > 0 && !once.exchange(true))
                installer.Cancel();
        };
        installer.Start(true, false);
        ASSERT_TRUE(installer.WaitFinished(30s)) << installer.Log();
        Sleep(500);
        EXPECT_EQ(installer.Finished(), 1);
        EXPECT_EQ(s.Record(0)->GetState(), CKInstallStatus::Canceled);
        EXPECT_EQ(s.Record(1)->GetState(), CKInstallStatus::Canceled);
    }
    // From the end of a setup, on the runner's thread: Clear there cannot wait for that thread.
    {
        Site s;
        TestInstaller installer;
        installer.AddProgramConfig(s.Media(L"A", L"0 0"));
        installer.AddProgramConfig(s.Media(L"B", L"0 0"));
        std::atomic<bool> cleared{false};
        installer.onLine = [&](const std::wstring& line) {
            if (line == L"install-finished 0 ok" && !cleared.exchange(true))
                installer.Clear();
        };
        installer.Start(true, false);
        ASSERT_TRUE(installer.WaitFor(L"install-finished 0 ok", 60s)) << installer.Log();
        Sleep(1000);
        EXPECT_TRUE(cleared);
        EXPECT_LT(installer.At(L"install-started 1"), 0) << installer.Log();
        EXPECT_EQ(installer.Finished(), 0);
        // The installer can run again afterwards.
        installer.onLine = nullptr;
        installer.AddProgramConfig(s.Media(L"C", L"0 0"));
        installer.Start(true, false);
        ASSERT_TRUE(installer.WaitFinished(60s)) << installer.Log();
        EXPECT_EQ(installer.finalResult, 0);
    }
}

TEST(EngineThreads, ADownloadThatWouldStartAfterCancelIsNeverFetched)
{
    Site s;
    TestInstaller installer;
    installer.AddProgramConfig(s.Web(L"B", L"/b.exe", s.fixtureSha1, s.fixtureSize));
    installer.AddProgramConfig(s.Web(L"C", L"/c.exe", s.fixtureSha1, s.fixtureSize));
    // C's download is announced after B's end; Cancel comes in right then, before it is handed on.
    installer.onLine = [&](const std::wstring& line) {
        if (line == L"download-started 1")
            installer.Cancel();
    };
    installer.Start(true, false);
    ASSERT_TRUE(installer.WaitFinished(30s)) << installer.Log();
    Sleep(1000);
    EXPECT_EQ(installer.Finished(), 1);
    EXPECT_EQ(s.Record(1)->GetState(), CKInstallStatus::Canceled) << installer.Log();
    EXPECT_FALSE(s.Record(1)->IsBusy());
    CKHttpFileDownload d;
    std::wstring log, type;
    ktest::TempDir out;
    d.Download(s.server->Url(L"/log"), log, type, 0, L"", L"", out.Path(), L"log.txt");
    const std::string served = ktest::ReadBytes(log);
    EXPECT_NE(served.find("GET /b.exe"), std::string::npos);
    EXPECT_EQ(served.find("GET /c.exe"), std::string::npos) << served;
}
