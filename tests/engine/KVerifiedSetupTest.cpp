#include "KFileUtilities.h"
#include "KProcess.h"
#include "KRunnerTestHelpers.h"
#include "KSignature.h"
#include "KStringHelper.h"
#include "KVerifiedFile.h"
#include <gtest/gtest.h>

using ktest::Recorder;
using ktest::TestRunner;

namespace
{
std::wstring Sha1Of(const std::wstring& path)
{
    CKSignature hasher;
    hasher.Initialize();
    KBytes value;
    hasher.CalculateSHA1Hash(path, value);
    return CKStringHelper::BytesToHexString(value.data(), value.size());
}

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
} // namespace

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
    EXPECT_FALSE(CKFileUtilities::FileExists(installs / L"swapped\\installed.txt"));
    EXPECT_TRUE(CKFileUtilities::FileExists(installs / L"kept\\installed.txt"));
    EXPECT_TRUE(CKFileUtilities::FileExists(installs / L"media\\installed.txt"));
    const std::wstring log = ktest::RunnerLogText();
    EXPECT_NE(log.find(L"The setup file does not match its checksum."), std::wstring::npos);
    EXPECT_NE(log.find(swapped), std::wstring::npos);
    // Once started, the package is free again.
    KFileHandle writer(CreateFileW(kept.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(writer.valid());
}
