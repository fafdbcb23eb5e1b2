// The suites' main: a CKException that escapes a test is shown with its error record.
#include "KFormat.h"
#include "KHandle.h"
#include "KMethodGuard.h"
#include "KTestSupport.h"
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <windows.h>

namespace
{
void Thrower()
{
    // The name given here must match the one the parent test searches for in the output.
    KMETHOD_BEGIN(L"T::Thrower")
    throw K_ERROR_MSG(L"The escaped record", KE_DELETE_FILE).AddInfo(L"File name", L"c:\\escaped.txt");
    KMETHOD_END
}

// Runs this suite's own executable with the filter; its output and exit code.
std::string RunSelf(const std::wstring& filter, DWORD& exitCode)
{
    ktest::TempDir dir;
    const std::wstring out = dir / L"out.txt";
    // The TRUE makes the file handle inheritable; together with the inherit flag passed to
    // CreateProcessW it lets the child write to the file.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    KFileHandle file(CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(file.valid());
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The path is quoted because it may contain spaces, and the disabled tests must be enabled or
    // the filter would run nothing.
    std::wstring line =
        L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + filter;
    // CreateProcessW may write into the command line, so it gets a mutable, zero-terminated copy.
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file.get();
    startup.hStdError = file.get();
    PROCESS_INFORMATION info = {};
    // Set before the launch, so a failed start returns 0 with empty output and the callers' checks
    // on the code fail too.
    exitCode = 0;
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info))
    {
        ADD_FAILURE() << "cannot start " << KWideToUtf8(line);
        return std::string();
    }
    KHandle process(info.hProcess), thread(info.hThread);
    EXPECT_EQ(WaitForSingleObject(process.get(), 120000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.get(), &exitCode);
    // The writing handle is released first, since it could keep a reader from opening the file.
    file.reset();
    return ktest::ReadBytes(out);
}
} // namespace

// Run only by the tests below, in a process of their own.
TEST(DISABLED_KTestMainEscapes, FromTheTestBody)
{
    Thrower();
}

TEST(DISABLED_KTestMainEscapes, FromAThread)
{
    // An exception that leaves a thread function ends in std::terminate; join does not carry it
    // back to the test body.
    std::thread([] { Thrower(); }).join();
}

TEST(KTestMain, AnEscapedExceptionIsPrintedWithItsRecord)
{
    DWORD code = 0;
    const std::string output = RunSelf(L"DISABLED_KTestMainEscapes.FromTheTestBody", code);
    EXPECT_EQ(code, 1u) << output;
    EXPECT_NE(output.find("CKException thrown in the test body."), std::string::npos) << output;
    EXPECT_NE(output.find("The escaped record"), std::string::npos) << output;
    EXPECT_NE(output.find("c:\\escaped.txt"), std::string::npos) << output;
    EXPECT_NE(output.find("T::Thrower"), std::string::npos) << output;
    // GoogleTest prints this for an exception it cannot identify, so its absence shows that the
    // record was reported another way.
    EXPECT_EQ(output.find("Unknown C++ exception"), std::string::npos) << output;
    EXPECT_NE(output.find("[  FAILED  ] DISABLED_KTestMainEscapes.FromTheTestBody"), std::string::npos)
        << output;
}

TEST(KTestMain, AnExceptionEndingAThreadIsPrintedWithItsRecord)
{
    DWORD code = 0;
    const std::string output = RunSelf(L"DISABLED_KTestMainEscapes.FromAThread", code);
    // The process ends abnormally here, so only a nonzero code is required, not a particular one.
    EXPECT_NE(code, 0u) << output;
    EXPECT_NE(output.find("The escaped record"), std::string::npos) << output;
    EXPECT_NE(output.find("c:\\escaped.txt"), std::string::npos) << output;
}
