// Setups through the real Windows Installer of the test prefix. The packages are built by
// tests/engine/CMakeLists.txt, which repeats the codes.
#include "KFileUtilities.h"
#include "KMSIHelper.h"
#include "KRunnerTestHelpers.h"
#include "KTestSha1.h"
#include "KTestMsi.h"
#include "KTestFixtures.h"
#include <atomic>
#include <gtest/gtest.h>

using ktest::Recorder;
using ktest::TestRunner;
using Strings = std::vector<std::wstring>;
using namespace std::chrono_literals;

namespace
{
// RunnerApp.msi is expected to register under this product code. The first test both checks for it
// and removes it again by this code.
const wchar_t* const kAppCode = L"{3B0F4C2E-6E0B-4C55-9A7B-2F1D5C8E9A01}";
// Both pair products are found through this one upgrade code, while kPairA and kPairB are their
// own product codes. A removal by upgrade code therefore has two products to take away.
const wchar_t* const kPairUpgrade = L"{9B2E3D4C-5F6A-4B7C-8D9E-2F3A4B5C6D31}";
const wchar_t* const kPairA = L"{8A1D2C3B-4E5F-4A6B-9C7D-1E2F3A4B5C21}";
const wchar_t* const kPairB = L"{7C3E4D5F-6A7B-4C8D-9E1F-3A4B5C6D7E41}";
const wchar_t* const kSingleUpgrade = L"{4E5F6A7B-8C9D-4E1F-9A2B-5C6D7E8F9A61}";
const wchar_t* const kSingle = L"{6D4F5E6A-7B8C-4D9E-8F1A-4B5C6D7E8F51}";
// Belongs to no package installed here, so a removal that looks it up is expected to find nothing.
const wchar_t* const kNobodyUpgrade = L"{0F1E2D3C-4B5A-4968-8776-655443322110}";

// A product counts as installed when the installer knows a non-empty VersionString for it, so the
// answer comes from the registration and not from files on disk.
bool Installed(const std::wstring& productCode)
{
    return !CKMSIHelper::GetProductInfo(productCode, L"VersionString").empty();
}
} // namespace

// Checks the whole way of a package whose file path and target folder both contain blanks: both
// must arrive at msiexec in quotes, and the product must be registered afterwards.
TEST(CKSetupRunnerMsi, PackageAtAPathWithBlanksInstallsWhereTheArgumentsSay)
{
    ktest::TempDir dir;
    const std::wstring package = dir / L"pkg dir\\Runner App.msi";
    // CopyFileW creates no folders, so the target folder has to exist before the copy.
    CKFileUtilities::BuildDirectory(dir / L"pkg dir");
    ASSERT_TRUE(CopyFileW(ktest::Package(L"engine", L"RunnerApp.msi").c_str(), package.c_str(), FALSE));
    // Downloaded, with its checksum: msiexec reads the package while the runner holds it.
    auto program = ktest::MakeProgram(
        L"app", L"http://127.0.0.1/Runner%20App.msi", L"MSI", L"/qn INSTALLDIR=\"[PATH]\"",
        {{L"p:arch", L"x64"}, {L"p:instpath", L"Runner App"}, {L"s:sha1checksum", ktest::Sha1Of(package)}},
        Web);
    // The variable is needed only while SetDesiredInstallDrive runs: GetInstallPath is read after
    // it has been deleted and still gives the folder below the temp directory. Passing nullptr
    // removes the variable from the process rather than restoring an earlier value.
    SetEnvironmentVariableW(L"ProgramW6432", (dir / L"programs").c_str());
    // Passing the temp directory's own drive letter keeps the path on that drive.
    program->SetDesiredInstallDrive(dir.Path()[0]);
    SetEnvironmentVariableW(L"ProgramW6432", nullptr);
    const std::wstring installPath = program->GetInstallPath();
    ASSERT_EQ(installPath, dir / L"programs\\Runner App");

    Recorder recorder;
    {
        // Declared before the runner, so it is destroyed after it: the lock is held until the
        // runner is gone, and is given back before the clean-up below calls msiexec.
        ktest::MsiLock lock;
        TestRunner runner;
        // The program's own address is a URL. The second argument names the local copy, and that
        // is the path the log shows after /i.
        runner.AddProgramConfig(program.get(), package);
        runner.Start(true, &recorder, false);
        ASSERT_TRUE(recorder.WaitEnded(1, 240s));
        runner.StopInstallation();
    }
    // Read before the clean-up, which would otherwise turn the answer to false.
    const bool installed = Installed(kAppCode);
    if (installed)
        ktest::MsiExec(CKMSIHelper::GetUninstallParameters(kAppCode, true));
    EXPECT_EQ(recorder.Summary(), (Strings{L"started app", L"ended app ok"}));
    EXPECT_TRUE(installed);
    EXPECT_TRUE(program->IsInstallPathPassed());
    const std::wstring log = ktest::ProcessLogText();
    // The package path gets its quotes from the runner, those around INSTALLDIR come from the
    // program's own argument with [PATH] filled in.
    EXPECT_NE(log.find(L"MSI: " + CKMSIHelper::GetMsiExecPath() + L" params: /i \"" + package +
                       L"\" /qn INSTALLDIR=\"" + installPath + L"\""),
              std::wstring::npos);
}

// Removes three products through three programs, one of which matches nothing. A program with two
// products is started and ended once for each of them, before the next program has its turn.
TEST(CKSetupRunnerMsi, UninstallRemovesEveryProductInPasses)
{
    ktest::TempDir dir;
    ktest::InstalledMsi pairA(ktest::Package(L"engine", L"RunnerPairA.msi"), kPairA, dir / L"a");
    ktest::InstalledMsi pairB(ktest::Package(L"engine", L"RunnerPairB.msi"), kPairB, dir / L"b");
    ktest::InstalledMsi single(ktest::Package(L"engine", L"RunnerSingle.msi"), kSingle, dir / L"s");
    ASSERT_EQ(pairA.InstallExitCode(), 0u);
    ASSERT_EQ(pairB.InstallExitCode(), 0u);
    ASSERT_EQ(single.InstallExitCode(), 0u);
    ASSERT_TRUE(Installed(kPairA) && Installed(kPairB) && Installed(kSingle));

    auto pair = ktest::MakeProgram(L"pair", L"", L"msi", L"", {{L"v:upgrade-code", kPairUpgrade}});
    auto nobody = ktest::MakeProgram(L"nobody", L"", L"msi", L"", {{L"v:upgrade-code", kNobodyUpgrade}});
    auto alone = ktest::MakeProgram(L"alone", L"", L"msi", L"", {{L"v:upgrade-code", kSingleUpgrade}});
    // Asked while both are still installed, the normal lookup finds the two products of the line.
    ASSERT_EQ(pair->GetInstalledProductCodes().size(), 2u);

    Recorder recorder;
    TestRunner runner;
    // Wine forgets the upgrade code of the remaining product when one of a line is removed; the
    // line's products are therefore listed from their real state, every other program as usual.
    runner.SetInstalledProductCodes([](const CKProgramConfig& program) {
        // Only "pair" gets the special list, so the usual lookup by upgrade code is still
        // exercised by "nobody" and "alone".
        if (program.GetProgramID() != L"pair")
            return program.GetInstalledProductCodes();
        std::vector<std::wstring> codes;
        for (const wchar_t* code : {kPairA, kPairB})
            if (Installed(code))
                codes.push_back(code);
        // With both installed this gives two codes; after one has been removed it gives the other
        // alone, and at last an empty list, which ends the passes for "pair".
        return codes;
    });
    {
        // The runner outlives this block, so StopInstallation has to come before its end for the
        // run to be over while the lock is held.
        ktest::MsiLock lock;
        for (CKProgramConfig* p : {pair.get(), nobody.get(), alone.get()})
            runner.AddProgramConfig(p, L"");
        // The last argument true makes this a removal: the log then shows /x with a product code
        // where an installation has /i with a package.
        runner.Start(true, &recorder, true);
        // Three programs give four ends: two for "pair", one for "nobody" and one for "alone".
        ASSERT_TRUE(recorder.WaitEnded(4, 240s));
        runner.StopInstallation();
    }
    const std::wstring log = ktest::ProcessLogText();
    // "nobody" ends as failed without a start because there is no product to remove, and "alone"
    // still follows it.
    EXPECT_EQ(recorder.Summary(),
              (Strings{L"started pair", L"ended pair ok", L"started pair", L"ended pair ok",
                       L"ended nobody failed", L"started alone", L"ended alone ok"}))
        << KWideToUtf8(log);
    EXPECT_FALSE(Installed(kPairA));
    EXPECT_FALSE(Installed(kPairB));
    EXPECT_FALSE(Installed(kSingle));
    EXPECT_FALSE(runner.IsSuccesfull()); // "nobody" had nothing to remove
    for (const wchar_t* code : {kPairA, kPairB, kSingle})
        EXPECT_NE(log.find(L"params: /x " + std::wstring(code) + L" /qn REBOOT=ReallySuppress"),
                  std::wstring::npos);
    // No command line for a removal.
    const size_t failed = log.find(L"Setup failed with exit code 13. ");
    // Must hold before the next check, which uses the position as an index. The searched text is
    // 32 characters long, so failed + 32 is the character right after it, and a line break there
    // means that no command line was added.
    ASSERT_NE(failed, std::wstring::npos);
    EXPECT_TRUE(log[failed + 32] == L'\r' || log[failed + 32] == L'\n')
        << KWideToUtf8(log.substr(failed, 200));
}

// Puts the product back after each removal. The runner has to notice that the code is still listed
// and end the program as failed instead of removing it again and again.
TEST(CKSetupRunnerMsi, ARemovalThatLeavesItsProductRegisteredEndsAsFailed)
{
    const wchar_t* const stuckCode = L"{5E8A1B2C-3D4E-4F5A-8B6C-7D8E9F0A1B62}";
    const wchar_t* const stuckUpgrade = L"{6F9B2C3D-4E5F-4A6B-9C7D-8E9F0A1B2C73}";
    ktest::TempDir dir;
    // Prepared once with the same package and folder as the first installation below, so a
    // reinstallation restores the same state.
    const std::wstring install = CKMSIHelper::GetInstallParameters(
        ktest::Package(L"engine", L"RunnerStuck.msi"), L"/qn INSTALLDIR=\"" + (dir / L"t") + L"\"");
    ktest::InstalledMsi stuck(ktest::Package(L"engine", L"RunnerStuck.msi"), stuckCode, dir / L"t");
    ASSERT_EQ(stuck.InstallExitCode(), 0u);
    auto program = ktest::MakeProgram(L"stuck", L"", L"msi", L"", {{L"v:upgrade-code", stuckUpgrade}});

    Recorder recorder;
    TestRunner runner;
    std::atomic<int> comebacks{0};
    // Every successful removal is undone at once, as a product whose removal does not take.
    runner.SetInstalledProductCodes([&](const CKProgramConfig&) {
        // The counter moves only when the product is really gone, because && skips the right side
        // otherwise. The limit of five keeps a runner that went on removing from being fed for
        // ever.
        if (!Installed(stuckCode) && comebacks++ < 5)
            CKMSIHelper::RunMsiExec(install); // the test holds the msiexec lock meanwhile
        return std::vector<std::wstring>{stuckCode};
    });
    {
        ktest::MsiLock lock;
        runner.AddProgramConfig(program.get(), L"");
        runner.Start(true, &recorder, true);
        // Waits for a failed end and not for a number of ends, since the first removal is reported
        // as ok.
        ASSERT_TRUE(recorder.WaitFor(
            [](const std::vector<ktest::Event>& es) {
                for (const auto& e : es)
                    if (e.kind == L"ended" && !e.succeeded)
                        return true;
                return false;
            },
            240s))
            << KWideToUtf8(ktest::ProcessLogText());
        // Leaves time for an unwanted third pass to begin, which would then show up in the
        // summary.
        Sleep(500);
        runner.StopInstallation();
    }
    EXPECT_EQ(recorder.Summary(),
              (Strings{L"started stuck", L"ended stuck ok", L"started stuck", L"ended stuck failed"}));
    // Each comeback needs a removal before it, so two means exactly two removals took effect and
    // each was undone.
    EXPECT_EQ(comebacks.load(), 2);
    EXPECT_FALSE(runner.IsSuccesfull());
}
