/*
 * Checks how versions are compared and how they are read from the system, from a file and from the
 * running program. A table drives Compare in both directions, while the file tests read
 * executables built for the purpose with and without a version resource. Failures are expected as
 * CKException carrying the Win32 error.
 */
#include "KTestErrors.h"
#include "KException.h"
#include "KFormat.h"
#include "KTestSupport.h"
#include "KVersionHelper.h"
#include <gtest/gtest.h>

namespace
{
struct CompareCase
{
    const wchar_t* a;
    const wchar_t* b;
    int expected;
};

// Parts are compared as numbers, so 1.10 is above 1.9. Empty parts are dropped and missing ones at
// the end count as 0. A part is read up to its first character that is no digit: "2.0beta3"
// becomes 2.0, which is below 2.0.3.
const CompareCase kCompareCases[] = {
    {L"1.2.3", L"1.2", 1},
    {L"1.2", L"1.2.0.0", 0},
    {L"1.0", L"1", 0},
    {L"10", L"9", 1},
    {L"1.10", L"1.9", 1},
    {L"1.9", L"1.10", -1},
    {L"1..2", L"1.2", 0},
    {L".1.2.", L"1.2", 0},
    {L"...", L"", 0},
    {L"", L"0", 0},
    {L"", L"0.0.1", -1},
    {L"a", L"0", 0},
    {L"2.0 beta", L"2.0", 0},
    {L"2.0beta3", L"2.0.3", -1},
    {L"-1", L"0", -1},
    {L"1.-2", L"1.0", -1},
    {L"+3", L"3", 0},
    {L" 4", L"4", 0},
    {L"2147483647", L"2147483646", 1},
    {L"-2147483648", L"2147483647", -1},
    // Beyond the 32-bit range the value saturates instead of wrapping round to something small.
    {L"4294967296", L"2147483647", 0},
    {L"4294967296", L"1", 1},
    {L"3.0.1", L"3.1", -1},
    {L"1.2.3.4.5.6", L"1.2.3.4.5.7", -1},
};
} // namespace

TEST(CKVersionHelper, CompareTable)
{
    for (const CompareCase& c : kCompareCases)
    {
        EXPECT_EQ(CKVersionHelper::Compare(c.a, c.b), c.expected)
            << "'" << KWideToUtf8(c.a) << "' vs '" << KWideToUtf8(c.b) << "'";
        // The comparison is antisymmetric.
        EXPECT_EQ(CKVersionHelper::Compare(c.b, c.a), -c.expected)
            << "'" << KWideToUtf8(c.b) << "' vs '" << KWideToUtf8(c.a) << "'";
    }
}

TEST(CKVersionHelper, VersionStringMatchesVersionRecord)
{
    const OSVERSIONINFOEXW info = CKVersionHelper::GetVersion();
    EXPECT_EQ(info.dwOSVersionInfoSize, sizeof(OSVERSIONINFOEXW));
    EXPECT_GE(info.dwMajorVersion, 5u);
    EXPECT_EQ(CKVersionHelper::GetVersionString(), std::to_wstring(info.dwMajorVersion) + L"." +
                                                       std::to_wstring(info.dwMinorVersion) + L"." +
                                                       std::to_wstring(info.dwBuildNumber));
}

TEST(CKVersionHelper, NativeArchitectureIsX64)
{
    SYSTEM_INFO si = {};
    GetNativeSystemInfo(&si);
    // 9 is PROCESSOR_ARCHITECTURE_AMD64. GetNativeSystemInfo is used above because GetSystemInfo
    // describes the emulated processor to a 32-bit process.
    EXPECT_EQ(CKVersionHelper::GetWindowsArchitecture(), 9);
    EXPECT_EQ(CKVersionHelper::GetWindowsArchitecture(), si.wProcessorArchitecture);
}

TEST(CKVersionHelper, FileVersionFromVersionResource)
{
    EXPECT_EQ(CKVersionHelper::GetFileVersion(KTEST_BUILT("tests/config/VersionFixture.exe")), L"1.2.3.4");
}

TEST(CKVersionHelper, RunningExeVersion)
{
    // Each part is a 16-bit word in the resource. 65535 is the largest value, and 40000 would come
    // out as -25536 if the word were read as signed.
    EXPECT_EQ(CKVersionHelper::GetRunningExeVersion(), L"10.65535.0.40000");
}

TEST(CKVersionHelper, FileWithoutVersionRaisesSystemError)
{
    ktest::TempDir dir;
    ktest::WriteBytes(dir / L"plain.txt", "no resources here");
    // Three ways to have no version: a program without the resource, a file that is no program,
    // and no file at all.
    const std::wstring files[] = {
        KTEST_BUILT("tests/config/NoVersionFixture.exe"),
        dir / L"plain.txt",
        dir / L"missing.exe",
    };
    for (const std::wstring& file : files)
    {
        {
            CKException e = ktest::Raised([&] { CKVersionHelper::GetFileVersion(file); });
            // A Win32 error with a real error number, naming the file.
            CKException win32;
            EXPECT_TRUE(e.HasFacility(7, &win32)) << KWideToUtf8(e.GetFullDescription());
            EXPECT_NE(win32.GetLastErrorCode(), 0);
            EXPECT_NE(e.GetDescription().find(file), std::wstring::npos) << KWideToUtf8(e.GetDescription());
            EXPECT_NE(e.GetStackTrace().find(L"CKVersionHelper::GetFileVersion"), std::wstring::npos);
        }
    }
    try
    {
        CKVersionHelper::GetFileVersion(dir / L"missing.exe");
    }
    catch (const CKException& e)
    {
        // ERROR_FILE_NOT_FOUND (2) as an HRESULT of facility 7. The cast is needed because the
        // literal does not fit a signed 32-bit number.
        EXPECT_EQ(e.GetLastErrorCode(), int32_t(0x80070002));
    }
}
