#include "KFileDigest.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KHttpFileDownload.h"
#include "KProcess.h"
#include "KRunnerTestHelpers.h"
#include "KTestSha1.h"
#include "KTestUpdateSettings.h"
#include "KVerifiedFile.h"
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

using ktest::Recorder;
using ktest::Sha1Of;
using ktest::TestRunner;

namespace
{
std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = wchar_t(towupper(c));
    return text;
}

// A web program whose package was "downloaded" to the given file; it writes its marker into folder.
std::unique_ptr<CKProgramConfig> WebProgram(const std::wstring& id, const std::wstring& folder,
                                            const std::wstring& sha1)
{
    return ktest::MakeProgram(id, L"http://127.0.0.1/setup.exe", L"exe", L"0 0 \"" + folder + L"\"",
                              {{L"s:sha1checksum", sha1}}, Web);
}
// An access list as text: "protected" or "inherits", then each entry as type, rights and account,
// in order.
std::wstring AccessListText(PSECURITY_DESCRIPTOR sd)
{
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    std::wstring text = (control & SE_DACL_PROTECTED) ? L"protected" : L"inherits";
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i)
    {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header)))
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
        {
            text += L" other";
            continue;
        }
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        wchar_t* sid = nullptr;
        ConvertSidToStringSidW(&ace->SidStart, &sid);
        text += L" allow:" +
                std::wstring((ace->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS ? L"full:" : L"part:") +
                (sid ? sid : L"?");
        LocalFree(sid);
    }
    return text;
}

std::wstring AccessList(const std::wstring& folder)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &sd) != ERROR_SUCCESS)
        return L"unreadable";
    std::wstring text = AccessListText(sd);
    LocalFree(sd);
    return text;
}

std::wstring DescriptorAccessList(const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr))
        return L"invalid";
    std::wstring text = AccessListText(sd);
    LocalFree(sd);
    return text;
}
} // namespace

TEST(CKVerifiedFile, RunFolderIsForAdministratorsOnlyAndGoesWithTheFile)
{
    ktest::TempDir dir;
    const std::wstring setup = dir / L"setup.exe";
    ASSERT_TRUE(CopyFileW(ktest::SetupFixture().c_str(), setup.c_str(), FALSE));
    CKVerifiedFile file;
    ASSERT_TRUE(file.Open(setup, Sha1Of(setup)));
    const std::wstring copy = file.MoveToRunFolder(dir / L"runs", L"setup.exe");
    const std::wstring folder = file.GetRunFolder();
    EXPECT_EQ(copy, folder + L"\\setup.exe");
    EXPECT_EQ(folder.rfind(dir / L"runs\\run-", 0), 0u) << KWideToUtf8(folder);
    // Administrators (S-1-5-32-544) and the system (S-1-5-18), nothing inherited, nobody else.
    const std::wstring expected = L"protected allow:full:S-1-5-32-544 allow:full:S-1-5-18";
    EXPECT_EQ(DescriptorAccessList(CKVerifiedFile::AdminOnlySecurity()), expected);
    const std::wstring onDisk = AccessList(folder);
    // Wine 8 keeps no access list on this file system and makes one up; Windows keeps the folder's.
    if (onDisk.rfind(L"protected", 0) == 0)
    {
        EXPECT_EQ(onDisk, expected);
    }
    EXPECT_EQ(Sha1Of(copy), Sha1Of(setup));
    // The original is free, the copy is held.
    {
        KFileHandle original(
            CreateFileW(setup.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_TRUE(original.valid());
    }
    EXPECT_FALSE(DeleteFileW(copy.c_str()));
    // A second run gets a folder of its own.
    CKVerifiedFile other;
    ASSERT_TRUE(other.Open(setup, Sha1Of(setup)));
    EXPECT_NE(other.MoveToRunFolder(dir / L"runs", L"setup.exe"), copy);
    file.Close();
    EXPECT_FALSE(CKFileUtilities::FileExists(folder));
    EXPECT_TRUE(CKFileUtilities::FileExists(other.GetRunFolder()));
}

TEST(CKSetupRunner, AWebSetupDoesNotRunBesidePlantedFiles)
{
    ktest::UpdateSettingsGuard settings; // the run folders go to the shared download folder
    ktest::TempDir downloads, installs;
    const std::wstring package = downloads / L"setup.exe";
    ASSERT_TRUE(CopyFileW(ktest::SetupFixture().c_str(), package.c_str(), FALSE));
    ktest::WriteBytes(downloads / L"planted.dll", "a library another process put here");
    auto withSum = WebProgram(L"summed", installs / L"summed", Sha1Of(package));
    auto withoutSum = WebProgram(L"plain", installs / L"plain", L"");
    auto media =
        ktest::MakeProgram(L"media", package, L"exe", L"0 0 \"" + (installs / L"media") + L"\"", {}, Media);
    Recorder recorder;
    TestRunner runner;
    runner.AddProgramConfig(withSum.get(), package);
    runner.AddProgramConfig(withoutSum.get(), package);
    runner.AddProgramConfig(media.get(), L"");
    runner.Start(true, &recorder, false);
    ASSERT_TRUE(recorder.WaitEnded(3));
    runner.StopInstallation();
    EXPECT_EQ(recorder.Summary(),
              (std::vector<std::wstring>{L"started summed", L"ended summed ok", L"started plain",
                                         L"ended plain ok", L"started media", L"ended media ok"}));
    for (const wchar_t* id : {L"summed", L"plain"})
    {
        SCOPED_TRACE(KWideToUtf8(id));
        const std::string raw = ktest::ReadBytes(installs / (std::wstring(id) + L"\\from.txt"));
        const std::wstring from(reinterpret_cast<const wchar_t*>(raw.data()), raw.size() / 2);
        const std::wstring folder = from.substr(0, from.find(L'\n'));
        EXPECT_EQ(from.substr(from.find(L'\n') + 1), L"clean");
        EXPECT_EQ(folder.rfind(CKHttpFileDownload::GetDefaultTargetFolder() + L"\\run-", 0), 0u)
            << KWideToUtf8(folder);
        EXPECT_FALSE(CKFileUtilities::FileExists(folder)) << "the run folder stays behind";
    }
    // The medium's own setup runs where it lies.
    const std::string raw = ktest::ReadBytes(installs / L"media\\from.txt");
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(raw.data()), raw.size() / 2),
              downloads.Path() + L"\nplanted");
}

TEST(CKVerifiedFile, HeldFileCannotBeChangedButCanBeStarted)
{
    ktest::TempDir dir;
    const std::wstring setup = dir / L"setup.exe";
    ASSERT_TRUE(CopyFileW(ktest::SetupFixture().c_str(), setup.c_str(), FALSE));
    const std::wstring sha1 = Sha1Of(setup);

    CKVerifiedFile file;
    EXPECT_FALSE(file.Open(setup, L"0000000000000000000000000000000000000000"));
    EXPECT_EQ(file.GetActualSha1(), sha1);
    ASSERT_TRUE(file.Open(setup, Upper(sha1)));
    EXPECT_TRUE(file.IsOpen());

    KFileHandle writer(CreateFileW(setup.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer.valid());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileW(setup.c_str()));
    EXPECT_FALSE(MoveFileW(setup.c_str(), (dir / L"moved.exe").c_str()));

    // The held file still starts.
    CKProcess process;
    process.Run(setup, L"0 7", L"");
    ASSERT_EQ(WaitForSingleObject(process.GetProcessHandle(), 60000), WAIT_OBJECT_0);
    EXPECT_EQ(process.GetExitCode(), 7u);

    file.Close();
    KFileHandle after(CreateFileW(setup.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(after.valid());
}

TEST(CKSetupRunner, ASwappedDownloadIsNotRun)
{
    ktest::UpdateSettingsGuard settings; // the run folders go to the shared download folder
    ktest::TempDir downloads, installs;
    const std::wstring kept = downloads / L"kept.exe";
    const std::wstring swapped = downloads / L"swapped.exe";
    ASSERT_TRUE(CopyFileW(ktest::SetupFixture().c_str(), kept.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(ktest::SetupFixture().c_str(), swapped.c_str(), FALSE));
    const std::wstring sha1 = Sha1Of(kept);
    // Other bytes after the check of the download, still a program that would write its marker.
    ktest::WriteBytes(swapped, ktest::ReadBytes(swapped) + "tampered");

    auto swappedProgram = WebProgram(L"swapped", installs / L"swapped", Upper(sha1));
    auto keptProgram = WebProgram(L"kept", installs / L"kept", sha1);
    // The same swapped file from the media is not checked: it runs, so it could have run above.
    auto mediaProgram =
        ktest::MakeProgram(L"media", swapped, L"exe", L"0 0 \"" + (installs / L"media") + L"\"",
                           {{L"s:sha1checksum", sha1}}, Media);
    Recorder recorder;
    TestRunner runner;
    runner.AddProgramConfig(swappedProgram.get(), swapped);
    runner.AddProgramConfig(keptProgram.get(), kept);
    runner.AddProgramConfig(mediaProgram.get(), L"");
    runner.Start(true, &recorder, false);
    ASSERT_TRUE(recorder.WaitEnded(3));
    runner.StopInstallation();

    EXPECT_EQ(recorder.Summary(),
              (std::vector<std::wstring>{L"ended swapped failed", L"started kept", L"ended kept ok",
                                         L"started media", L"ended media ok"}));
    EXPECT_FALSE(CKFileUtilities::FileExists(ktest::Marker(installs / L"swapped")));
    EXPECT_TRUE(CKFileUtilities::FileExists(ktest::Marker(installs / L"kept")));
    EXPECT_TRUE(CKFileUtilities::FileExists(ktest::Marker(installs / L"media")));
    const std::wstring log = ktest::ProcessLogText();
    EXPECT_NE(log.find(L"The setup file does not match its checksum."), std::wstring::npos);
    EXPECT_NE(log.find(swapped), std::wstring::npos);
    // Once started, the package is free again.
    KFileHandle writer(CreateFileW(kept.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(writer.valid());
}

TEST(CKSetupRunner, APackageWithSha256IsRunOnlyWhenEveryChecksumMatches)
{
    ktest::UpdateSettingsGuard settings;
    ktest::TempDir downloads, installs;
    const std::wstring good = downloads / L"good.exe";
    ASSERT_TRUE(CopyFileW(ktest::SetupFixture().c_str(), good.c_str(), FALSE));
    const CKChecksums actual = CKFileDigest::OfFile(good, CKChecksums(L"", L"wanted"));
    ASSERT_EQ(actual.Sha256().size(), 64u);
    const std::wstring wrong1(40, L'0'), wrong256(64, L'0');
    struct Case
    {
        const wchar_t* id;
        std::wstring sha1, sha256;
        bool runs;
    };
    const Case cases[] = {
        {L"only256", L"", Upper(actual.Sha256()), true}, {L"only256wrong", L"", wrong256, false},
        {L"both", actual.Sha1(), actual.Sha256(), true}, {L"both256wrong", actual.Sha1(), wrong256, false},
        {L"both1wrong", wrong1, actual.Sha256(), false}, {L"only1", actual.Sha1(), L"", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(KWideToUtf8(c.id));
        std::map<std::wstring, std::wstring> sums;
        if (!c.sha1.empty())
            sums[L"s:sha1checksum"] = c.sha1;
        if (!c.sha256.empty())
            sums[L"s:sha256checksum"] = c.sha256;
        auto program = ktest::MakeProgram(c.id, L"http://127.0.0.1/setup.exe", L"exe",
                                          L"0 0 \"" + (installs / c.id) + L"\"", sums, Web);
        Recorder recorder;
        TestRunner runner;
        runner.AddProgramConfig(program.get(), good);
        runner.Start(true, &recorder, false);
        ASSERT_TRUE(recorder.WaitEnded(1));
        runner.StopInstallation();
        EXPECT_EQ(CKFileUtilities::FileExists(ktest::Marker(installs / c.id)), c.runs);
        EXPECT_EQ(recorder.Summary().back(), std::wstring(L"ended ") + c.id + (c.runs ? L" ok" : L" failed"));
    }
}
