#include "KProcess.h"
#include "KProcessEnvironment.h"
#include "KTestSupport.h"
#include <gtest/gtest.h>
#include <windows.h>

namespace
{
std::wstring Variable(const wchar_t* name)
{
    wchar_t buf[4096] = {};
    DWORD n = GetEnvironmentVariableW(name, buf, 4096);
    return n && n < 4096 ? std::wstring(buf, n) : std::wstring();
}
} // namespace

// A refresh composes the environment as a new logon would: the machine's variables, then the user's.
TEST(CKProcessEnvironment, UserVariablesStayOnTopOfTheMachines)
{
    const std::wstring name = L"KTEST_USER_" + std::to_wstring(GetCurrentProcessId());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Environment", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    const wchar_t value[] = L"from the user";
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
    wchar_t tempBefore[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tempBefore);

    CKProcess process;
    CKProcessEnvironment::StartProcessEnvVarsUpdated(process, KTEST_BUILT("tests/KLib/KSleepExit.exe"), L"0 0",
                                                     false);
    WaitForSingleObject(process.GetProcessHandle(), 30000);
    RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);

    EXPECT_EQ(Variable(name.c_str()), L"from the user");
    wchar_t tempAfter[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tempAfter);
    EXPECT_STREQ(tempAfter, tempBefore); // the user's temporary folder, not the machine's
    SetEnvironmentVariableW(name.c_str(), nullptr);
}
