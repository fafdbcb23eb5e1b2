// The program as a deployment tool runs it: /q on a medium of EXE setups, no window waiting for a
// click, and the exit code that tells the tool what happened.
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KInstallerProgram.h"
#include "KStartupMedia.h"
#include "KTestHttpServer.h"
#include "KTestUpdateSettings.h"
#include "KWizardMedia.h"
#include <gtest/gtest.h>

namespace
{
// Runs the program in the folder and returns its exit code, or 0xFFFFFFFF when it did not end. An
// unattended run shows no window at any moment, not even its progress.
DWORD RunUnattended(const std::wstring& folder, DWORD timeoutMs)
{
    ktest::InstallerProgram run(folder, L"/q");
    if (!run.Started())
        return 0xFFFFFFFE;
    bool windowShown = false;
    const DWORD code = run.WaitExit(std::chrono::milliseconds(timeoutMs), [&] {
        windowShown = windowShown || !ktest::VisibleWindowsOf(run.Id()).empty();
    });
    EXPECT_FALSE(windowShown);
    return code;
}
} // namespace

TEST(UnattendedProgram, ExitCodesTellTheDeploymentToolWhatHappened)
{
    struct Row
    {
        const wchar_t* how; // the second setup's wait and exit code
        DWORD expected;
    };
    const Row rows[] = {
        {L"0 0", 0},
        {L"0 3010", 3010}, // installed, and the computer must restart
        {L"0 1603", 1},    // a failed setup is no success for the tool
    };
    ktest::DotnetGuard dotnet(true);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(KWideToUtf8(row.how));
        ktest::TempDir installs;
        auto program = [&](const std::wstring& id, const std::wstring& how) {
            ktest::Prog p{id, L"default=\"true\"",
                          ktest::FixtureSetup(how, installs / id, L"installed-size=\"100\"")};
            p.versionAttrs = ktest::VersionValue(id);
            return p;
        };
        const std::wstring xml =
            ktest::SetupConfigXml({program(L"First", L"0 0"), program(L"Second", row.how)});
        ktest::StartupMedia media(KWideToUtf8(xml));
        EXPECT_EQ(RunUnattended(media.Path(), 240000), row.expected);
        EXPECT_TRUE(CKFileUtilities::FileExists(installs / L"First\\installed.txt"));
        // The fixture marks its folder whatever it exits with; a failing one must still have run.
        EXPECT_TRUE(CKFileUtilities::FileExists(installs / L"Second\\installed.txt"));
        ktest::ClearInstalledVersions();
    }
}

TEST(UnattendedProgram, AWebInstallerWhoseServerDoesNotAnswerFailsWithoutAWindow)
{
    ktest::DotnetGuard dotnet(true);
    ktest::UpdateSettingsGuard settings;
    int port = 0;
    {
        ktest::HttpServer closed;
        port = closed.Port();
    }
    const std::wstring xml =
        L"<?xml version=\"1.0\"?><setupconfig><updateserver configurl=\"http://127.0.0.1:" +
        std::to_wstring(port) + L"/internetupdate20.xml\"/></setupconfig>";
    ktest::StartupMedia media(KWideToUtf8(xml));
    EXPECT_EQ(RunUnattended(media.Path(), 240000), 1u);
}
