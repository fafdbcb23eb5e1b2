/*
 * Runs the whole application object with command-line tails that need no installation, "/validate"
 * and "/clear", and checks exit codes, message boxes, console text and the settings left behind.
 * Callbacks collect the boxes and the console text, so no box waits for a click. Each run gets its
 * own application object, and a test medium must exist before it starts. Tests that clear settings
 * create a guard first.
 */
#include "KFileUtilities.h"
#include "KInstallerApp.h"
#include "KRegistry.h"
#include "KTestMedia.h"
#include "KTestUpdateSettings.h"
#include "KUpdateUtilities.h"
#include <gtest/gtest.h>

namespace
{
struct Shown
{
    std::wstring text, caption;
};

// The app with its message boxes and console output collected.
struct App
{
    // The callbacks hold this object's address, so it must stay where it was built.
    App()
    {
        app.SetMessageBox([this](const std::wstring& t, const std::wstring& c) { boxes.push_back({t, c}); });
        app.SetConsole([this](const std::wstring& t) { console += t; });
    }
    CKInstallerApp app;
    std::vector<Shown> boxes;
    std::wstring console;
};

// Without vendors and programs, tests 8 and 12 fail, one problem each. The literal 10 is the
// length of "<programs>"; only the opening tag is renamed.
const std::string kTwoFaults =
    ktest::TestMedia::Edited("vendors>", "novendors>")
        .replace(ktest::TestMedia::Edited("vendors>", "novendors>").find("<programs>"), 10, "<noprograms>");

// Puts something in each of the four places that UpdateSettingsGone looks at: two registry keys
// and two folders. Without this the check would pass even if nothing was removed.
void FillUpdateSettings()
{
    CKRegistry::SetValue(CKUpdateUtilities::UserSettingsKey, L"v", L"1");
    CKRegistry::SetValue(L"HKEY_LOCAL_MACHINE\\Software\\Valdor\\Update Manager", L"knownMCs", L"M1");
    CKFileUtilities::BuildDirectory(ktest::UpdateSettingsGuard::AppDataFolder());
    CKFileUtilities::BuildDirectory(ktest::UpdateSettingsGuard::TempFolder());
}

// True only when nothing is left in the four places; for the machine key it asks for the value,
// not the key.
bool UpdateSettingsGone()
{
    return !CKRegistry::Exists(CKUpdateUtilities::UserSettingsKey) &&
           !CKRegistry::Exists(L"HKEY_LOCAL_MACHINE\\Software\\Valdor\\Update Manager",
                               std::wstring(L"knownMCs")) &&
           !CKFileUtilities::FileExists(ktest::UpdateSettingsGuard::AppDataFolder()) &&
           !CKFileUtilities::FileExists(ktest::UpdateSettingsGuard::TempFolder());
}
} // namespace

// The exit code only tells success from failure: two failed tests still give 1, and the number
// appears in the box. "/q" does not suppress that box, "/s" after "/validate" does.
TEST(KInstallerApp, ValidatorExitCodesAndSummaryBox)
{
    {
        ktest::TestMedia media;
        App a;
        EXPECT_EQ(a.app.Run(L"/validate"), 0);
        EXPECT_TRUE(a.boxes.empty());
        EXPECT_NE(a.console.find(L"[SetupConfig.20] TestProgramTextsForAllLanguages passed."),
                  std::wstring::npos);
    }
    {
        ktest::TestMedia media(kTwoFaults);
        App a;
        EXPECT_EQ(a.app.Run(L"/q /validate /uninstall"), 1);
        ASSERT_EQ(a.boxes.size(), 1u);
        EXPECT_EQ(a.boxes[0].text, L"2 errors found. \n\nCheck the event-log for details.");
        EXPECT_EQ(a.boxes[0].caption, L"Validation failed.");
        EXPECT_EQ(a.app.GetOptions().installMode, InstallMode::Unspecified); // parsing stopped
        // Position 0 means that the console output begins with the problems and the report follows
        // them.
        EXPECT_EQ(a.console.find(L"No vendors defined.\nNo programs defined.\nTest-report:\n\n"), 0u);
    }
    // The silent option works in either case, and the unknown switch after it is not parsed, so it
    // brings up no usage box.
    for (const wchar_t* tail : {L"/validate /s", L"/VALIDATE /S /bogus"})
    {
        ktest::TestMedia media(kTwoFaults);
        App a;
        EXPECT_EQ(a.app.Run(tail), 1);
        EXPECT_TRUE(a.boxes.empty());
    }
}

// The unknown switch before "/clear" is parsed and rejected, yet clearing still runs, ends with 0
// and shows no box.
TEST(KInstallerApp, ClearRemovesTheUpdateSettings)
{
    ktest::UpdateSettingsGuard guard;
    ktest::TestMedia media;
    FillUpdateSettings();
    App a;
    EXPECT_EQ(a.app.Run(L"/bogus /clear /bogus"), 0);
    EXPECT_TRUE(UpdateSettingsGone());
    EXPECT_TRUE(a.boxes.empty());

    // Nothing left to remove: still a normal end.
    App b;
    EXPECT_EQ(b.app.Run(L"/CLEAR"), 0);
}

TEST(KInstallerApp, UsageCaptionNamesTheProgramAndItsVersion)
{
    ktest::TestMedia media;
    App a;
    // The silent validation serves only to get the application through its start without a box;
    // the caption and base directory are read afterwards.
    a.app.Run(L"/validate /s");
    EXPECT_EQ(a.app.GetUsageCaption(), L"Cirrus 9.8.7.6");
    EXPECT_EQ(a.app.GetBaseDirectory(), CKFileUtilities::GetCurrentDirectoryW());
}

// Neither mode may depend on the skin's texts, so a medium with an incomplete skin can still be
// checked and cleared.
TEST(KInstallerApp, ASkinWithoutTextsStillValidatesAndClears)
{
    ktest::UpdateSettingsGuard guard;
    ktest::TestMedia media;
    // Replaces the medium's skin before the application starts, leaving only an empty colour
    // section.
    ktest::WriteBytes(media / L"SkinningConfig.xml", "<skin><colors/></skin>");
    FillUpdateSettings();
    App a;
    EXPECT_EQ(a.app.Run(L"/clear"), 0);
    EXPECT_TRUE(UpdateSettingsGone());
    App b;
    EXPECT_EQ(b.app.Run(L"/validate /s"), 0);
    // An exit code of 0 alone would not show that the tests ran, so the report is looked for as
    // well.
    EXPECT_NE(b.console.find(L"passed"), std::wstring::npos);
}
