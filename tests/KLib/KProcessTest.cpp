/*
 * Runs a small helper program through CKProcess and checks what the object reports before, during
 * and after a run. The parameters choose the helper's exit code and, where a test needs it, an
 * output file or an event to wait for. Tests wait on the process handle before they ask for the
 * final code, because GetExitCode answers STILL_ACTIVE until the program ends. Failures to start
 * arrive as CKException and are compared by their chain of error codes.
 */
#include "KTestErrors.h"
#include "KProcess.h"
#include "KTestSupport.h"
#include <gtest/gtest.h>

namespace
{
// In milliseconds. A helper that never ends turns into a failed wait after one minute instead of
// hanging the suite.
const DWORD kHangGuard = 60 * 1000;

std::wstring Fixture()
{
    return KTEST_BUILT("tests/KLib/KSleepExit.exe");
}

CKException RunFails(CKProcess& p, const std::wstring& command, const std::wstring& parameters)
{
    return ktest::Raised([&] { p.Run(command, parameters, L""); });
}

void WaitForEnd(const CKProcess& p)
{
    ASSERT_EQ(WaitForSingleObject(p.GetProcessHandle(), kHangGuard), WAIT_OBJECT_0);
}
} // namespace

TEST(KProcess, BeforeRunNothingIsStarted)
{
    CKProcess p;
    EXPECT_FALSE(p.IsStarted());
    EXPECT_FALSE(p.IsRunning());
    {
        CKException e = ktest::Raised([&] { p.GetExitCode(); });
        EXPECT_EQ(ktest::ErrorChain(e), std::vector<int32_t>{KE_PROCESS_NOT_STARTED});
        EXPECT_EQ(e.GetDescription(), L"Process not started. Cannot get exitcode.\n");
    }
}

TEST(KProcess, ReportsStillActiveWhileRunningThenTheExitCode)
{
    const std::wstring event = L"KTestProcessGo" + std::to_wstring(GetCurrentProcessId());
    // Manual reset and initially unset: the helper stays alive until SetEvent below, so the checks
    // in between cannot race with its end.
    KHandle go(CreateEventW(nullptr, TRUE, FALSE, event.c_str()));
    CKProcess p;
    p.Run(Fixture(), L"--wait " + event + L" 3010", L"");
    EXPECT_TRUE(p.IsStarted());
    EXPECT_EQ(p.GetExitCode(), DWORD(STILL_ACTIVE));
    EXPECT_TRUE(p.IsRunning());
    // STILL_ACTIVE is the number 259, so the code alone cannot tell a running program from one
    // that ended with 259.
    EXPECT_EQ(p.GetExitCode(), DWORD(259));
    SetEvent(go.get());
    WaitForEnd(p);
    EXPECT_EQ(p.GetExitCode(), DWORD(3010));
    EXPECT_FALSE(p.IsRunning());
    // Being started outlasts the program's end; only a later Run that fails clears it, as
    // FailuresToStart shows.
    EXPECT_TRUE(p.IsStarted());
}

TEST(KProcess, ExitCodesOfSuccessiveRuns)
{
    CKProcess p;
    // One object serves all runs, so a stale handle would show as the previous code. The last
    // value has its top bit set and must come back unchanged.
    for (DWORD code : {0u, 7u, 1603u, 3010u, 0x80070005u})
    {
        p.Run(Fixture(), L"0 " + std::to_wstring(code), L"");
        WaitForEnd(p);
        EXPECT_EQ(p.GetExitCode(), code);
    }
}

TEST(KProcess, ParametersAndWorkingDirectory)
{
    ktest::TempDir dir;
    CKProcess p;
    p.Run(Fixture(), L"0 0 out.txt \"hello world\"", dir.Path());
    WaitForEnd(p);
    EXPECT_EQ(p.GetExitCode(), DWORD(0));
    // The relative name landed in the given folder, and the quotes kept the two words one
    // argument.
    EXPECT_EQ(ktest::ReadBytes(dir / L"out.txt"), "hello world\r\n");
}

TEST(KProcess, CommandWithABlankRunsThatProgram)
{
    ktest::TempDir dir;
    ASSERT_TRUE(CreateDirectoryW((dir / L"Program Files").c_str(), nullptr));
    const std::wstring copy = dir / L"Program Files\\Sleep Exit.exe";
    ASSERT_TRUE(CopyFileW(Fixture().c_str(), copy.c_str(), TRUE));
    // A program where an unquoted command line would look first.
    ASSERT_TRUE(CopyFileW(Fixture().c_str(), (dir / L"Program.exe").c_str(), TRUE));
    CKProcess p;
    p.Run(copy, L"0 0 marker.txt ran", dir.Path());
    WaitForEnd(p);
    EXPECT_EQ(p.GetExitCode(), DWORD(0));
    EXPECT_EQ(ktest::ReadBytes(dir / L"marker.txt"), "ran\r\n");

    p.Run(L"\"" + copy + L"\"", L"0 4", L""); // already quoted by the caller
    WaitForEnd(p);
    EXPECT_EQ(p.GetExitCode(), DWORD(4));
}

TEST(KProcess, FailuresToStart)
{
    CKProcess p;
    CKException missing = RunFails(p, L"C:\\no\\such\\program.exe", L"");
    EXPECT_EQ(ktest::ErrorChain(missing), std::vector<int32_t>{int32_t(0x80070002)});
    EXPECT_EQ(ktest::LastInfo(missing, L"File"), L"C:\\no\\such\\program.exe");
    EXPECT_FALSE(p.IsStarted());

    CKException unknown = RunFails(p, L"KNoSuchProgram_12345.exe", L"");
    EXPECT_EQ(ktest::ErrorChain(unknown), std::vector<int32_t>{int32_t(0x80070002)});

    // 1040 characters still run; one more is refused before anything starts.
    const std::wstring prefix = Fixture() + L" 0 9 ";
    // The padding counts the program's path, the blank and "0 9 ": with a prefix of 100
    // characters, 940 fill characters make 1040.
    const std::wstring fits = L"0 9 " + std::wstring(1040 - prefix.size(), L'x');
    p.Run(Fixture(), fits, L"");
    WaitForEnd(p);
    EXPECT_EQ(p.GetExitCode(), DWORD(9));
    CKException tooLong = RunFails(p, Fixture(), fits + L"x");
    EXPECT_EQ(ktest::ErrorChain(tooLong), std::vector<int32_t>{KE_BUFFER_TOO_SMALL});
    EXPECT_FALSE(p.IsStarted()); // the previous run was let go
}
