// The failure paths of an unattended run, as a deployment tool meets them: every run ends by
// itself, shows no window, tells what happened by its exit code and says why in its log.
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KGdiHandle.h"
#include "KHandle.h"
#include "KInstallerProgram.h"
#include "KStartupMedia.h"
#include "KStartupSequence.h"
#include "KSystem.h"
#include "KTestUpdateSettings.h"
#include "KWizardMedia.h"
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{
using namespace std::chrono;

// Takes the log's bytes as UTF-16 code units without converting them. The division drops an odd
// last byte, so 7 bytes give 3 characters. A byte order mark would stay in the text, which does
// not matter to callers that only search for substrings.
std::wstring ReadLog(const std::wstring& path)
{
    const std::string bytes = ktest::ReadBytes(path);
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

// The cases build their obstacles from this path, so it has to name the very file the started
// program uses.
std::wstring IgnoreListPath()
{
    return ktest::UpdateSettingsGuard::AppDataFolder() + L"\\UpdateIgnore.xml";
}

// A window of the main window's class in this process, as an interactive run shows it.
class OpenInteractiveRun
{
public:
    // The style has no WS_VISIBLE, so the window exists without appearing on screen; it can be
    // found by its class alone.
    OpenInteractiveRun()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = CKStartupSequence::MainWindowClass;
        // A class of this name still registered in the process would make RegisterClassW fail and
        // leave its old window procedure in use. When there is none, this call fails without
        // effect.
        UnregisterClassW(wc.lpszClassName, wc.hInstance);
        RegisterClassW(&wc);
        m_window.reset(CreateWindowExW(0, CKStartupSequence::MainWindowClass, L"open run",
                                       WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, wc.hInstance,
                                       nullptr));
        // The counter is static and outlives the object, so every new window starts it again from
        // zero.
        s_woken = 0;
    }
    // The order matters: a window class cannot be unregistered while a window of it still exists.
    ~OpenInteractiveRun()
    {
        m_window.reset();
        UnregisterClassW(CKStartupSequence::MainWindowClass, GetModuleHandleW(nullptr));
    }
    static int Woken() { return s_woken; }

private:
    // Counts the requests to come to the front and still hands each message on to the default
    // handling. As a plain callback it has no object to write to, which is why the counter is
    // static.
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_KBECOME_VISIBLE)
            ++s_woken;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    static inline int s_woken = 0;
    KWindowHandle m_window;
};

// One row of the table. The test calls prepare, runs the program to its end, compares the exit
// code, the installed file and the log, then calls check. A null prepare or check is skipped.
struct Case
{
    const char* what;
    std::wstring tail;     // after "/q"
    std::wstring firstHow; // the one program's setup: wait and exit code
    std::wstring programAttrs;
    std::wstring top; // more elements of the configuration
    // The process's exit code. Among them are the Windows Installer's own: 1639 for an invalid
    // command line, 1618 for another installation in progress, 3010 for success that needs a
    // restart.
    DWORD expected;
    // Whether the setup left its installed.txt. This is independent of the exit code: the setup
    // ending with 1603 makes the run return 1, yet its file is there.
    bool installs;
    // Each of these must occur somewhere in the log; their order is not checked.
    std::vector<std::wstring> logSays;
    // Prepares the machine; what it returns lives until the run has been checked.
    std::function<std::shared_ptr<void>(const std::wstring& medium)> prepare;
    // Runs after the program has exited, while the prepared object and the settings guard are
    // still alive.
    std::function<void()> check;
};
} // namespace

// Each case gets its own settings guard, folder, medium and process, so the rows do not build on
// one another. Only the .NET guard spans the whole table.
TEST(UnattendedProgram, FailurePathsEndByThemselvesWithTheirCodeAndNoWindow)
{
    // Named kernel objects share one namespace whatever their type. An event that already holds
    // this name therefore keeps a lock of another type from being created under it.
    const std::wstring object = CKSystem::MakeKernelObjectName(L"CreatingWindow_CRIL Main Window", false);
    const Case cases[] = {
        {"unknown switch",
         L"/bogus",
         L"0 0",
         L"",
         L"",
         1639,
         false,
         {L"not valid (\"/bogus\")", L"1639"},
         nullptr,
         nullptr},
        {"update server without a scheme",
         L"/url server/dir/",
         L"0 0",
         L"",
         L"",
         1639,
         false,
         {L"not valid (\"/url server/dir/internetupdate.xml\")"},
         nullptr,
         nullptr},
        {"update server switch without its address",
         L"/url",
         L"0 0",
         L"",
         L"",
         1639,
         false,
         {L"1639"},
         nullptr,
         nullptr},
        {"/norestart with a setup that asks for a restart",
         L"/norestart",
         L"0 3010",
         L"",
         L"",
         3010,
         true,
         {L"(restart required)"},
         nullptr,
         nullptr},
        {"another run is open",
         L"",
         L"0 0",
         L"",
         L"",
         1618,
         false,
         {L"running already", L"1618"},
         [](const std::wstring&) { return std::make_shared<OpenInteractiveRun>(); },
         [] { EXPECT_EQ(OpenInteractiveRun::Woken(), 0) << "an unattended run woke the open one"; }},
        {"the lock's name is another object's",
         L"",
         L"0 0",
         L"",
         L"",
         1618,
         false,
         {L"single-instance lock could not be made"},
         [object](const std::wstring&) {
             // The deleter closes the event when the case's pointer goes, so the name stays taken
             // for the whole run and is free again for the next case.
             return std::shared_ptr<void>(CreateEventW(nullptr, TRUE, FALSE, object.c_str()), CloseHandle);
         },
         nullptr},
        {"a folder stands where the ignore list is",
         L"",
         L"0 0",
         L"",
         L"",
         0,
         true,
         {L"cannot be read", L".unreadable"},
         [](const std::wstring&) {
             // A folder at the file's own path can be neither opened nor overwritten as a file.
             // The run must still install and return 0. Nothing has to be held open, so the
             // pointer returned is empty.
             CKFileUtilities::BuildDirectory(IgnoreListPath());
             return std::shared_ptr<void>();
         },
         [] {
             // Kept aside, and the new list written in its place.
             EXPECT_EQ(ktest::NamesIn(ktest::UpdateSettingsGuard::AppDataFolder(), L".unreadable").size(),
                       1u);
             // The list is searched as bytes for "First" in UTF-16: five letters with four zero
             // bytes between them make 9. The length has to be given, because a plain C string
             // would end at the first zero byte, after "F".
             EXPECT_NE(ktest::ReadBytes(IgnoreListPath()).find("F\0i\0r\0s\0t", 0, 9), std::string::npos);
         }},
        {"the ignore list cannot be written",
         L"",
         L"0 0",
         L"",
         L"",
         0,
         true,
         {L"The update ignore list was not saved"},
         [](const std::wstring&) {
             // The folder takes the list's name with "~new" added, leaving the list's own path
             // free. The case expects this to stop the save without changing the exit code of 0.
             CKFileUtilities::BuildDirectory(IgnoreListPath() + L"~new");
             return std::shared_ptr<void>();
         },
         nullptr},
        {"a failed program is offered again",
         L"",
         L"0 1603",
         L"",
         L"",
         1,
         true,
         {L"setup failed"},
         nullptr,
         [] {
             // The same 9 bytes as above, but here they must be missing: a program recorded in the
             // list would not be offered again.
             EXPECT_EQ(ktest::ReadBytes(IgnoreListPath()).find("F\0i\0r\0s\0t", 0, 9), std::string::npos);
         }},
        {"malformed update server address",
         L"",
         L"0 0",
         L"",
         L"<updateserver configurl=\"no address at all\"/>",
         1,
         false,
         {L"ends after an error"},
         nullptr,
         nullptr},
        {"an auto-run program that cannot start",
         L"",
         L"0 0",
         L"auto-run=\"true\"",
         L"",
         0,
         true,
         {L"starts no auto-run programs"},
         nullptr,
         nullptr},
    };
    ktest::DotnetGuard dotnet(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Declared first in the loop and so destroyed last, after the process and whatever prepare
        // returned have gone.
        ktest::UpdateSettingsGuard settings;
        ktest::TempDir installs;
        // The program is ticked by default, since nobody is there to tick it in an unattended run.
        ktest::Prog first{L"First", L"default=\"true\" " + c.programAttrs,
                          ktest::FixtureSetup(c.firstHow, installs / L"First", L"installed-size=\"100\"")};
        first.versionAttrs = ktest::VersionValue(L"First");
        // The run path of an auto-run program: a file that is no program.
        const std::wstring notAProgram = installs / L"broken.exe";
        // Plain text under an .exe name, which Windows refuses to start. It is set up for every
        // case, but only the row with auto-run="true" marks the program as one to be started.
        ktest::WriteBytes(notAProgram, "not a program");
        ktest::RegistryValueGuard runPath(L"HKEY_CURRENT_USER\\Software\\Valdor\\Tests", L"RunPath");
        runPath.Set(notAProgram);
        first.body = L"<run registry=\"HKEY_CURRENT_USER\\Software\\Valdor\\Tests\\RunPath\"/>";
        ktest::StartupMedia media(KWideToUtf8(ktest::SetupConfigXml({first}, c.top)));
        // Called when the medium is complete and just before the start. The pointer is declared
        // before the run, so it also outlives the process object.
        std::shared_ptr<void> prepared = c.prepare ? c.prepare(media.Path()) : nullptr;
        const std::wstring log = installs / L"run log.txt";

        // The log's name contains a space and needs its quotes. The tail comes last, so that in
        // the case of a bare "/url" nothing follows that could be taken as its address.
        ktest::InstallerProgram run(media.Path(), L"/q /log \"" + log + L"\" " + c.tail);
        ASSERT_TRUE(run.Started());
        bool windowShown = false;
        // The flag stays set once a window has been seen, because by the time the process has
        // exited its windows are gone.
        const DWORD code = run.WaitExit(
            seconds(150), [&] { windowShown = windowShown || !ktest::VisibleWindowsOf(run.Id()).empty(); });
        // Read only after the exit, and printed with a failed check, so that the program's own
        // account explains the failure.
        const std::wstring text = ReadLog(log);
        EXPECT_EQ(code, c.expected) << KWideToUtf8(text);
        EXPECT_FALSE(windowShown);
        EXPECT_EQ(CKFileUtilities::FileExists(installs / L"First\\installed.txt"), c.installs);
        for (const std::wstring& says : c.logSays)
            EXPECT_NE(text.find(says), std::wstring::npos) << KWideToUtf8(says) << "\n" << KWideToUtf8(text);
        if (c.check)
            c.check();
        // Every case installs under the id First, so the recorded versions are cleared before the
        // next one starts.
        ktest::ClearInstalledVersions();
    }
}
