// The program itself, started as a separate process in a medium's folder.
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KLog.h"
#include "KRegistry.h"
#include "KTestMedia.h"
#include "KTestUpdateSettings.h"
#include <gtest/gtest.h>
#include <windows.h>

namespace
{
// The result of one run. Standard output and standard error go to the same file, so output holds
// both in the order they were written.
struct Outcome
{
    DWORD exitCode = 0;
    std::string output;
};

// Runs the program with its standard output in a file, as a CI job would redirect it.
Outcome RunProgram(const std::wstring& folder, const std::wstring& arguments,
                   const std::wstring& outFolder = L"")
{
    Outcome outcome;
    const std::wstring exe = KTEST_BUILT("CRInstaller2/CRInstaller2.exe");
    // Without outFolder the output file lands in the medium's own folder. A caller passes
    // outFolder when the medium itself should stay as it was built, as for the demo medium.
    const std::wstring outFile = (outFolder.empty() ? folder : outFolder) + L"\\stdout.txt";
    // The third member makes the handle inheritable. The child can write to it only because of
    // this together with the TRUE for handle inheritance passed to CreateProcessW.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE out =
        CreateFileW(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi = {};
    // The path is quoted because it may contain spaces. CreateProcessW may write into the command
    // line buffer, so it gets a string of its own and not a constant.
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    BOOL started = CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                  folder.c_str(), &si, &pi);
    // The child holds its own inherited copy. Closing this one now means that no write handle of
    // the test is left open when the file is read after the run.
    CloseHandle(out);
    EXPECT_TRUE(started);
    if (!started)
        return outcome;
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(pi.hProcess, &outcome.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    outcome.output = ktest::ReadBytes(outFile);
    return outcome;
}
} // namespace

TEST(KProgram, ValidateReportsOnStandardOutput)
{
    // The search text leaves out what stands before the name, so it fits the opening and the
    // closing tag alike, and renaming both keeps the XML well formed.
    ktest::TestMedia media(ktest::TestMedia::Edited("vendors>", "novendors>"));
    Outcome bad = RunProgram(media.Path(), L"/validate /s");
    EXPECT_EQ(bad.exitCode, 1u);
    // The line ends are part of the expected text: the redirected output must carry a carriage
    // return before each line feed.
    EXPECT_NE(bad.output.find("No vendors defined.\r\n"), std::string::npos) << bad.output;
    EXPECT_NE(bad.output.find("[SetupConfig.8] TestVendorCount failed.\r\n"), std::string::npos)
        << bad.output;

    ktest::TestMedia good;
    Outcome ok = RunProgram(good.Path(), L"/validate /s");
    EXPECT_EQ(ok.exitCode, 0u);
    EXPECT_NE(ok.output.find("[SetupConfig.20] TestProgramTextsForAllLanguages passed."), std::string::npos);
}

TEST(KProgram, ClearExitsWithZero)
{
    ktest::UpdateSettingsGuard guard;
    ktest::TestMedia media;
    // Both folders are made first, so their absence after the run shows that the run removed them
    // and not that they were never there.
    CKFileUtilities::BuildDirectory(ktest::UpdateSettingsGuard::AppDataFolder());
    CKFileUtilities::BuildDirectory(ktest::UpdateSettingsGuard::TempFolder());
    EXPECT_EQ(RunProgram(media.Path(), L"/clear").exitCode, 0u);
    EXPECT_FALSE(CKFileUtilities::FileExists(ktest::UpdateSettingsGuard::AppDataFolder()));
    EXPECT_FALSE(CKFileUtilities::FileExists(ktest::UpdateSettingsGuard::TempFolder()));
    // Nothing left to remove is still a normal end.
    EXPECT_EQ(RunProgram(media.Path(), L"/clear").exitCode, 0u);
}

TEST(KProgram, DemoMediumPassesEveryTest)
{
    ktest::TempDir out;
    Outcome demo = RunProgram(KTEST_BUILT("media/demo"), L"/validate /s", out.Path());
    EXPECT_EQ(demo.exitCode, 0u) << demo.output;
    size_t passed = 0;
    // The step by one at the end of each round moves past the start of the match just counted.
    // Without it the next search would find the same place again and the loop would not end.
    for (size_t pos = 0; (pos = demo.output.find(" passed.\r\n", pos)) != std::string::npos; ++pos)
        ++passed;
    // Looking for "failed" alone would accept a run that left tests out, so the number of passed
    // lines is checked as well.
    EXPECT_EQ(passed, 20u) << demo.output;
    EXPECT_EQ(demo.output.find("failed"), std::string::npos) << demo.output;
}

TEST(KProgram, TheInstallersLoggingKeyGovernsItsRuns)
{
    const std::wstring key = L"HKEY_CURRENT_USER\\Software\\Valdor\\Logging\\Valdor Software Installer";
    ktest::TempDir logs;
    const std::wstring logFile = logs / L"installer.log";
    // The values must be in the registry before the runs start, since each run is a new process
    // that can learn of the log file only from there.
    CKRegistry::SetValue(key, L"FileLogLevel", DWORD(KLOG_DEBUG));
    CKRegistry::SetValue(key, L"File", logFile);
    ktest::UpdateSettingsGuard guard;
    ktest::TestMedia media(ktest::TestMedia::Edited("vendors>", "novendors>"));
    EXPECT_EQ(RunProgram(media.Path(), L"/validate /s").exitCode, 1u);
    EXPECT_EQ(RunProgram(media.Path(), L"/clear").exitCode, 0u);
    // Removed before the first ASSERT, which would leave the test at once and keep the key for
    // later runs.
    CKRegistry::Delete(key);
    ASSERT_TRUE(CKFileUtilities::FileExists(logFile));
    const std::string bytes = ktest::ReadBytes(logFile);
    // The log is read as raw bytes and taken as UTF-16, two bytes to a character. An odd last byte
    // would be dropped by the division.
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    // One file must hold the texts of both runs, so the second run has to add to the log of the
    // first and not replace it.
    EXPECT_NE(text.find(L"No vendors defined."), std::wstring::npos) << KWideToUtf8(text);
    EXPECT_NE(text.find(L"Clearing the update settings."), std::wstring::npos) << KWideToUtf8(text);
}

TEST(KProgram, CarriesItsApplicationManifest)
{
    const std::wstring exe = KTEST_BUILT("CRInstaller2/CRInstaller2.exe");
    // Mapped as data only: none of the program's code runs, and the administrator level asked for
    // in the manifest does not matter here.
    HMODULE image =
        LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    // Type 24 is RT_MANIFEST, and id 1 is the manifest Windows applies when it creates a process
    // from the file.
    HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no manifest for the process";
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(image, found)));
    // Resource data has no terminating zero, so the length comes from SizeofResource. The copy
    // must be made before FreeLibrary unmaps the bytes.
    const std::string manifest(bytes, SizeofResource(image, found));
    FreeLibrary(image);
    for (const char* part :
         {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", "level=\"requireAdministrator\"",
          "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "<dpiAware"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}
