/*
 * Runs the installer's whole start-up inside the test process, with its windows replaced by
 * recorders and the platform's answers by fields. A test prepares a medium and the registry,
 * adjusts the fields of a Startup, calls Run with a command line tail and then compares the exit
 * code with what was recorded. The medium has to exist before Run, because start-up reads its
 * configuration and skin from there. Most cases come as a pair: an attended run may show a
 * message, while the same failure under /q must stay silent and speak through the exit code.
 */
#include "KCommandLine.h"
#include "KDialogAppeareaceDef.h"
#include "KHandle.h"
#include "KInstallConfig.h"
#include "KInstallerApp.h"
#include "KLanguageCodes.h"
#include "KLock.h"
#include "KSharedImages.h"
#include "KStartupMedia.h"
#include "KRegistry.h"
#include "KSystem.h"
#include "KTestUpdateSettings.h"
#include "KUpdateUtilities.h"
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace
{
struct Message
{
    std::wstring text, caption;
    UINT style;
};

// Copied out while the main dialog's replacement runs, because the tests look at the values after
// Run has returned and the start-up objects are gone.
struct DialogStart
{
    InstallMode mode = InstallMode::Unspecified;
    std::wstring language;
    bool quiet = false;
    std::wstring url;
    std::wstring configLanguage;
    bool lockHeld = false;
    bool lockFreeAfterUnlock = false;
};

// True when a thread other than the lock's owner could take the single-instance lock now.
bool InstanceLockFree()
{
    bool free = false;
    // A Windows mutex can be taken again by the thread that owns it, so a wait on the calling
    // thread would succeed even while start-up holds the lock. The probe therefore needs a thread
    // of its own.
    std::thread probe([&free] {
        const std::wstring name = CKSystem::MakeKernelObjectName(L"CreatingWindow_CRIL Main Window", false);
        KHandle mutex(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str()));
        // A named mutex disappears with its last handle, so failing to open it counts as free.
        if (!mutex)
        {
            free = true;
            return;
        }
        // A timeout of 0 asks without waiting. An abandoned mutex also passes to the waiting
        // thread, so both results count as free and both must be released, on this same thread.
        const DWORD r = WaitForSingleObject(mutex.get(), 0);
        free = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
        if (free)
            ReleaseMutex(mutex.get());
    });
    probe.join();
    return free;
}

// The start-up with every window it would show recorded instead, and the platform's answers set.
struct Startup
{
    // Starts from the real platform and replaces single answers. The lambdas read the fields when
    // they are called, so a test may still change admin or architecture after construction; they
    // hold this, so the object must stay where it was built until the run is over.
    Startup()
    {
        platform = CKStartupSequence::SystemPlatform();
        platform.locale.userUILanguage = [this] { return uiLanguage; };
        platform.locale.userLocale = [this] { return LCID(uiLanguage); };
        platform.locale.isLocaleInstalled = [](LCID) { return false; };
        platform.isUserAnAdmin = [this] { return admin; };
        platform.nativeArchitecture = [this] { return architecture; };
        platform.osVersion = [this] {
            // A major version of 0 means that the test set none, and the real system's version is
            // used.
            if (os.dwMajorVersion)
                return os;
            return CKStartupSequence::SystemPlatform().osVersion();
        };
    }

    CKStartupWindows Windows()
    {
        CKStartupWindows w;
        w.appearance = [this]() -> CKDialogAppeareaceDef& { return appearance; };
        // The picture is looked up at this moment because it is gone again after the run; the flag
        // keeps the proof that it was loaded when the windows were prepared.
        w.prepareWindows = [this](CKDialogAppeareaceDef& a) {
            skinLanguage = a.GetLanguage();
            exclamation = CKSharedImages::Get(L"icon_exclamation") != nullptr;
        };
        w.setUILanguage = [this](const std::wstring& code, InstallMode) { uiLanguages.push_back(code); };
        w.askDotnet = [this](HWND) {
            ++asked;
            return askAnswer;
        };
        w.showMessage = [this](HWND, const std::wstring& text, const std::wstring& caption, UINT style) {
            messages.push_back({text, caption, style});
            // The callback runs after the message is recorded and before start-up goes on, so a
            // test can change the registry between two rounds of a question.
            if (onMessage)
                onMessage();
            return IDOK;
        };
        w.runMainDialog = [this](const CKMainDialogStart& s) {
            ++dialogRuns;
            start.mode = s.installMode;
            start.language = s.languageCode;
            start.quiet = s.quiet;
            start.url = s.urlOverride;
            start.configLanguage = s.config.GetLanguage();
            // The order matters: the lock must be seen held before Unlock and free after it. The
            // second probe runs while the dialog is still open, which shows that the lock is not
            // merely released at the end of start-up.
            start.lockHeld = !InstanceLockFree();
            s.instanceLock.Unlock(); // as the main window does once it exists
            start.lockFreeAfterUnlock = InstanceLockFree();
            return dialog();
        };
        w.openUrl = [this](const std::wstring& url) { urls.push_back(url); };
        return w;
    }

    // The replacements must be in place before app.Run. The application lives only for this call,
    // so its options are copied out for the checks.
    int Run(const std::wstring& tail)
    {
        CKInstallerApp app;
        app.SetMessageBox([this](const std::wstring& t, const std::wstring& c) {
            boxes.push_back({t, c, MB_OK});
        });
        app.SetConsole([](const std::wstring&) {});
        app.SetStartupWindows(Windows());
        app.SetStartupPlatform(platform);
        const int code = app.Run(tail);
        options = app.GetOptions();
        return code;
    }

    CKDialogAppeareaceDef appearance;
    CKStartupSequence::Platform platform;
    // 2057 is English (United Kingdom), the en-uk that the language rows expect when nothing else
    // is requested.
    LANGID uiLanguage = 2057;
    bool admin = true;
    WORD architecture = PROCESSOR_ARCHITECTURE_AMD64;
    OSVERSIONINFOEXW os = {};
    int askAnswer = IDCANCEL;
    std::function<void()> onMessage;
    // The dialog's answer says whether a restart is needed: false ends in exit code 0, true in
    // 3010.
    std::function<bool()> dialog = [] { return false; };

    std::vector<Message> boxes;    // plain platform boxes
    std::vector<Message> messages; // skinned message dialogs
    std::vector<std::wstring> uiLanguages;
    std::vector<std::wstring> urls;
    std::wstring skinLanguage;
    bool exclamation = false;
    int asked = 0;
    int dialogRuns = 0;
    DialogStart start;
    StartupOptions options;
};

const wchar_t* const kDefError = L"The operation could not be completed.";
const wchar_t* const kAppName = L"Valdor Software Installer";
} // namespace

TEST(StartupSequence, MainDialogAnswerBecomesTheExitCode)
{
    ktest::StartupMedia media;
    ktest::DotnetGuard dotnet(true);
    struct Row
    {
        const wchar_t* tail;
        std::function<bool()> dialog;
        int exitCode;
        size_t boxes;
    };
    // 3010 is the Windows code for a success that needs a restart, and /q does not change it. An
    // exception does depend on the mode: attended it gives one box and 0, unattended no box and 1.
    const Row rows[] = {
        {L"", [] { return false; }, 0, 0},
        {L"", [] { return true; }, 3010, 0},
        {L"/q", [] { return true; }, 3010, 0},
        {L"", []() -> bool { throw std::runtime_error("broken window"); }, 0, 1},
        // Nobody reads a message in an unattended run: the failure is the exit code.
        {L"/q", []() -> bool { throw std::runtime_error("broken window"); }, 1, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.exitCode << " " << row.boxes);
        Startup s;
        s.dialog = row.dialog;
        EXPECT_EQ(s.Run(row.tail), row.exitCode);
        EXPECT_EQ(s.dialogRuns, 1);
        // A fatal check, since the lines below index the first box.
        ASSERT_EQ(s.boxes.size(), row.boxes);
        if (row.boxes)
        {
            EXPECT_EQ(s.boxes[0].text, kDefError);
            EXPECT_EQ(s.boxes[0].caption, kAppName);
        }
        EXPECT_TRUE(s.messages.empty());
    }
}

TEST(StartupSequence, MainDialogIsHandedTheSettingsAndTheHeldInstanceLock)
{
    ktest::StartupMedia media;
    ktest::DotnetGuard dotnet(true);
    Startup s;
    // The address ends in a slash and comes back with internetupdate.xml appended. The language de
    // must arrive in the hand-over, in the configuration and as the current language 1031, which
    // is German.
    EXPECT_EQ(s.Run(L"/q /url http://127.0.0.1:1/up/ /lang de"), 0);
    ASSERT_EQ(s.dialogRuns, 1);
    EXPECT_EQ(s.start.mode, InstallMode::Install); // unspecified becomes install
    EXPECT_EQ(s.start.language, L"de");
    EXPECT_EQ(s.start.configLanguage, L"de");
    EXPECT_TRUE(s.start.quiet);
    EXPECT_EQ(s.start.url, L"http://127.0.0.1:1/up/internetupdate.xml");
    EXPECT_TRUE(s.start.lockHeld);
    EXPECT_TRUE(s.start.lockFreeAfterUnlock);
    EXPECT_EQ(GetCurrentLanguageId(), 1031);
    EXPECT_TRUE(s.exclamation);
    // Everything start-up took is given back.
    EXPECT_TRUE(InstanceLockFree());
    EXPECT_EQ(CKSharedImages::Get(L"icon_exclamation"), nullptr);
}

TEST(StartupSequence, LanguagesOfSkinAndConfiguration)
{
    // Lives outside the loop and removes the value after the last row; the rows themselves set or
    // delete it.
    ktest::RegistryValueGuard product(CKLanguageChoice::LauncherKey, L"ProductLanguage");
    ktest::DotnetGuard dotnet(true);
    const std::string uninstaller =
        ktest::TestMedia::Edited("<setupconfig>", "<setupconfig uninstall-mode=\"TRUE\">");
    struct Row
    {
        const char* what;
        const wchar_t* tail;
        DWORD productLanguage; // 0: absent
        bool uninstallerConfig;
        const wchar_t* skin;
        const wchar_t* config;
        InstallMode mode;
    };
    // The skin and the configuration choose their languages separately. With the value at 1031 and
    // no switches the skin is de while the configuration stays en-uk; with /uninstall both are de.
    // A /lang switch outranks the value: 2057 gives en-uk for both. 0x401 is Arabic, which the
    // skin has and the configuration lacks, so only the skin follows it.
    const Row rows[] = {
        {"the user's language", L"", 0, false, L"en-uk", L"en-uk", InstallMode::Install},
        {"install mode never reads the value for the configuration", L"", 1031, false, L"de", L"en-uk",
         InstallMode::Install},
        {"uninstall mode reads it", L"/uninstall", 1031, false, L"de", L"de", InstallMode::Uninstall},
        {"an uninstaller configuration reads it", L"", 1031, true, L"de", L"de", InstallMode::Uninstall},
        {"a request wins", L"/uninstall /lang 2057", 1031, false, L"en-uk", L"en-uk", InstallMode::Uninstall},
        {"a requested code", L"/lang DE", 0, false, L"de", L"de", InstallMode::Install},
        {"a skin language the configuration lacks", L"/lang 0x401", 0, false, L"ar", L"en-uk",
         InstallMode::Install},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ktest::StartupMedia media(row.uninstallerConfig ? uninstaller : ktest::GoodSetupConfig);
        // A row with 0 has to delete, or it would run with the value of the row before it.
        if (row.productLanguage)
            product.Set(row.productLanguage);
        else
            CKRegistry::Delete(CKLanguageChoice::LauncherKey, std::wstring(L"ProductLanguage"));
        Startup s;
        EXPECT_EQ(s.Run(row.tail), 0);
        EXPECT_EQ(s.skinLanguage, row.skin);
        EXPECT_EQ(s.start.configLanguage, row.config);
        // The language is set exactly once, and it is the configuration's, even where the skin's
        // differs.
        EXPECT_EQ(s.uiLanguages, std::vector<std::wstring>{row.config});
        EXPECT_EQ(s.start.language, row.config);
        EXPECT_EQ(s.start.mode, row.mode);
        EXPECT_EQ(s.options.installMode, row.mode);
    }
}

TEST(StartupSequence, DotnetPrerequisite)
{
    // Renaming one program of the configuration to dotnet3 is enough for the medium to count as
    // carrying the framework.
    const std::string withDotnet = ktest::TestMedia::Edited("id=\"Driver\"", "id=\"dotnet3\"");
    {
        SCOPED_TRACE("declined");
        ktest::StartupMedia media;
        ktest::DotnetGuard dotnet(false);
        Startup s;
        EXPECT_EQ(s.Run(L""), 0);
        EXPECT_EQ(s.asked, 1);
        EXPECT_EQ(s.dialogRuns, 0);
        EXPECT_TRUE(s.urls.empty());
    }
    {
        SCOPED_TRACE("unattended: nobody to ask");
        ktest::StartupMedia media;
        ktest::DotnetGuard dotnet(false);
        Startup s;
        EXPECT_EQ(s.Run(L"/q"), 1);
        EXPECT_EQ(s.asked, 0);
        EXPECT_EQ(s.dialogRuns, 0);
        EXPECT_TRUE(s.messages.empty());
        EXPECT_TRUE(s.boxes.empty());
    }
    {
        SCOPED_TRACE("accepted, installed on the second round");
        ktest::StartupMedia media;
        ktest::DotnetGuard dotnet(false);
        Startup s;
        s.askAnswer = IDOK;
        // The architecture selects the download address: INTEL gives the link ending in 70848,
        // AMD64 the one ending in 70849, checked at the end of this test.
        s.architecture = PROCESSOR_ARCHITECTURE_INTEL;
        int rounds = 0;
        // In the first round the value is still absent after the message, so start-up asks again.
        // The second message sets it and the next check passes, which makes two questions, two
        // opened addresses, two messages and one dialog.
        s.onMessage = [&] {
            if (++rounds == 2)
                dotnet.Set(std::wstring(L"3.0")); // the user ran the framework's setup meanwhile
        };
        EXPECT_EQ(s.Run(L""), 0);
        EXPECT_EQ(s.asked, 2);
        ASSERT_EQ(s.urls.size(), 2u);
        EXPECT_EQ(s.urls[0], L"https://go.microsoft.com/fwlink/?LinkID=70848");
        ASSERT_EQ(s.messages.size(), 2u);
        EXPECT_EQ(s.messages[0].text, L"The programs need the .NET Framework 3.0. Install it now?");
        EXPECT_EQ(s.messages[0].caption, L".NET Framework");
        EXPECT_EQ(s.messages[0].style, UINT(64));
        EXPECT_EQ(s.dialogRuns, 1);
    }
    {
        SCOPED_TRACE("the medium carries the framework");
        ktest::StartupMedia media(withDotnet);
        ktest::DotnetGuard dotnet(false);
        Startup s;
        EXPECT_EQ(s.Run(L"/q"), 0);
        EXPECT_EQ(s.asked, 0);
        EXPECT_EQ(s.dialogRuns, 1);
    }
    {
        SCOPED_TRACE("installed: the value is there");
        ktest::StartupMedia media;
        ktest::DotnetGuard dotnet(true);
        Startup s;
        EXPECT_EQ(s.Run(L""), 0);
        EXPECT_EQ(s.asked, 0);
        EXPECT_EQ(s.dialogRuns, 1);
    }
    {
        SCOPED_TRACE("only the value named Version counts");
        ktest::StartupMedia media;
        ktest::DotnetGuard dotnet(false);
        // Another value under the same key shows that the key's existence alone does not satisfy
        // the check.
        ktest::RegistryValueGuard other(CKStartupSequence::DotnetSetupKey, L"InstallSuccess");
        other.Set(DWORD(1));
        Startup s;
        EXPECT_EQ(s.Run(L""), 0);
        EXPECT_EQ(s.asked, 1);
        EXPECT_EQ(s.dialogRuns, 0);
    }
    EXPECT_EQ(CKStartupSequence::GetDotnetDownloadURL(PROCESSOR_ARCHITECTURE_AMD64),
              L"https://go.microsoft.com/fwlink/?LinkID=70849");
}

TEST(StartupSequence, UsageIsShownBeforeTheAdministratorCheck)
{
    ktest::StartupMedia media;
    ktest::DotnetGuard dotnet(true);
    Startup s;
    // Both the command line and the rights are wrong here, so the single message tells which check
    // comes first.
    s.admin = false;
    EXPECT_EQ(s.Run(L"/bogus"), 0);
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0].text, CKCommandLine::UsageText);
    EXPECT_EQ(s.messages[0].caption, std::wstring(kAppName) + L" 9.8.7.6");
    EXPECT_EQ(s.dialogRuns, 0);

    // Nobody would read it in an unattended run: the deployment tool gets the platform's code.
    Startup quiet;
    quiet.admin = false;
    // The invalid command line also decides the exit code; the missing rights alone would give 1.
    EXPECT_EQ(quiet.Run(L"/bogus /q"), CKStartupSequence::ExitInvalidCommandLine);
    EXPECT_TRUE(quiet.messages.empty());
    EXPECT_TRUE(quiet.boxes.empty());
    EXPECT_EQ(quiet.dialogRuns, 0);
    EXPECT_TRUE(InstanceLockFree());
}

TEST(StartupSequence, UserWithoutAdministratorRights)
{
    ktest::StartupMedia media;
    ktest::DotnetGuard dotnet(true);
    Startup s;
    s.admin = false;
    // An attended refusal ends with 0 once its message was shown; under /q nothing is shown and
    // the code is 1.
    EXPECT_EQ(s.Run(L""), 0);
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0].text, L"You need administrator rights to install these programs.");
    EXPECT_EQ(s.messages[0].caption, L"");
    EXPECT_EQ(s.dialogRuns, 0);

    Startup quiet;
    quiet.admin = false;
    EXPECT_EQ(quiet.Run(L"/q"), 1);
    EXPECT_TRUE(quiet.messages.empty());
}

TEST(StartupSequence, OperatingSystemCheck)
{
    struct Row
    {
        DWORD major, minor;
        WORD servicePack;
        bool supported;
    };
    // The boundary lies at 5.1 with service pack 2: 5.1 SP1 is refused and 5.1 SP2 accepted. The
    // service pack matters only for 5.1, as 5.2 passes with none and 4.0 fails even with 6.
    const Row rows[] = {{4, 0, 6, false}, {5, 0, 4, false}, {5, 1, 0, false},
                        {5, 1, 1, false}, {5, 1, 2, true},  {5, 1, 3, true},
                        {5, 2, 0, true},  {6, 0, 0, true},  {10, 0, 0, true}};
    for (const Row& row : rows)
    {
        OSVERSIONINFOEXW v = {};
        v.dwMajorVersion = row.major;
        v.dwMinorVersion = row.minor;
        v.wServicePackMajor = row.servicePack;
        EXPECT_EQ(CKStartupSequence::IsSupportedOS(v), row.supported)
            << row.major << "." << row.minor << " SP" << row.servicePack;
    }

    ktest::StartupMedia media;
    ktest::DotnetGuard dotnet(true);
    Startup s;
    // The version just below the boundary is now sent through the whole start-up. Unlike the
    // missing rights, it gives 1 in an attended run too, and its text comes in a plain box instead
    // of a skinned message.
    s.os.dwMajorVersion = 5;
    s.os.dwMinorVersion = 1;
    s.os.wServicePackMajor = 1;
    EXPECT_EQ(s.Run(L""), 1);
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].text, L"This installer needs a newer version of Windows.");
    EXPECT_EQ(s.boxes[0].caption, L"Windows version");
    EXPECT_EQ(s.dialogRuns, 0);
    EXPECT_TRUE(InstanceLockFree());
}

TEST(StartupSequence, MissingSetupConfigIsShownAsAnError)
{
    ktest::StartupMedia media;
    ktest::DotnetGuard dotnet(true);
    // The path is relative, which works because the medium makes its folder the current directory;
    // the deletion must therefore follow its construction.
    DeleteFileW(L"SetupConfig.xml");
    Startup s;
    EXPECT_EQ(s.Run(L""), 0);
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].text, kDefError);
    EXPECT_EQ(s.boxes[0].caption, kAppName);
    EXPECT_EQ(s.dialogRuns, 0);
    EXPECT_TRUE(InstanceLockFree());

    Startup quiet;
    EXPECT_EQ(quiet.Run(L"/q"), 1);
    EXPECT_TRUE(quiet.boxes.empty());
}

TEST(StartupSequence, EarlyErrorSkipsTheRestOfTheCommandLine)
{
    ktest::TestMedia media; // its skin has no pictures: preparing the windows fails
    {
        Startup s;
        // "/url" without a value raises: "/uninstall" after it is never seen.
        EXPECT_EQ(s.Run(L"/url /uninstall"), 0);
        // Attended, start-up goes on with what was read before the error, so the mode is still
        // unspecified when preparing the windows fails.
        EXPECT_EQ(s.options.installMode, InstallMode::Unspecified);
        EXPECT_EQ(s.boxes.size(), 1u); // the failure to prepare the windows
        EXPECT_EQ(s.dialogRuns, 0);
    }
    {
        // An unattended run does not guess what the switch was meant to be.
        Startup s;
        // /q stands before the faulty switch and has been read when parsing stops, so the run is
        // already silent. With /q the error ends the run by its own exit code, before the windows
        // are prepared.
        EXPECT_EQ(s.Run(L"/q /url /uninstall"), CKStartupSequence::ExitInvalidCommandLine);
        EXPECT_TRUE(s.options.quiet);
        EXPECT_EQ(s.options.installMode, InstallMode::Unspecified);
        EXPECT_TRUE(s.boxes.empty());
        EXPECT_EQ(s.dialogRuns, 0);
    }
}

TEST(StartupSequence, WithoutSkinTheErrorNamesItsCause)
{
    ktest::UpdateSettingsGuard guard;
    ktest::TestMedia media;
    DeleteFileW(L"SkinningConfig.xml");
    {
        Startup s;
        // The start-up runs and fails on the skin, with no text of its own.
        EXPECT_EQ(s.Run(L""), 0);
        ASSERT_EQ(s.boxes.size(), 1u);
        EXPECT_NE(s.boxes[0].text, L"");
        EXPECT_EQ(s.boxes[0].caption, L"");
        EXPECT_EQ(s.dialogRuns, 0);
    }
    {
        // The command line is read all the same: an unattended run stays unattended.
        Startup s;
        // The same failure as above, now silent and reported as 1.
        EXPECT_EQ(s.Run(L"/q"), 1);
        EXPECT_TRUE(s.boxes.empty());
        EXPECT_TRUE(s.messages.empty());
    }
    {
        // And clearing clears without any text to show.
        CKRegistry::SetValue(CKUpdateUtilities::UserSettingsKey, L"v", L"1");
        Startup s;
        EXPECT_EQ(s.Run(L"/clear"), 0);
        EXPECT_TRUE(s.boxes.empty());
        EXPECT_FALSE(CKRegistry::Exists(CKUpdateUtilities::UserSettingsKey));
    }
}
