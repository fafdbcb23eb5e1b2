#include "KEnvironmentSnapshot.h"
#include "KProcess.h"
#include "KTestSupport.h"
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

namespace
{
// Two keys of the test's own stand for the machine's and the user's environment keys.
struct Keys
{
    const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount());
    const std::wstring root = L"Software\\KTest\\EnvSnapshot" + tag;
    const std::wstring machine = root + L"\\Machine";
    const std::wstring user = root + L"\\User";
    static std::wstring Path(const std::wstring& sub) { return L"HKEY_CURRENT_USER\\" + sub; }
    ~Keys() { RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str()); }
};

void Set(const std::wstring& sub, const wchar_t* name, const wchar_t* value)
{
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, sub.c_str(), name, REG_SZ, value,
                              DWORD((wcslen(value) + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

std::wstring Value(const CKEnvironmentSnapshot& snapshot, const wchar_t* name)
{
    auto found = snapshot.GetVariables().find(name);
    return found == snapshot.GetVariables().end() ? L"<unset>" : found->second;
}

// Another process changes the key, as a setup does.
void SetFromAnotherProcess(const std::wstring& sub, const wchar_t* name, const wchar_t* value)
{
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    CKProcess reg;
    reg.Run(std::wstring(system) + L"\\reg.exe",
            L"add \"HKCU\\" + sub + L"\" /v " + name + L" /t REG_SZ /d \"" + value + L"\" /f", L"");
    ASSERT_EQ(WaitForSingleObject(reg.GetProcessHandle(), 30000), WAIT_OBJECT_0);
    ASSERT_EQ(reg.GetExitCode(), 0u);
}
} // namespace

// Unchanged keys are not read again; every kind of change to either key is read at the next update.
TEST(CKEnvironmentSnapshot, ReadsTheKeysAgainOnlyWhenOneChanged)
{
    Keys keys;
    Set(keys.machine, L"KTEST_A", L"machine a");
    Set(keys.user, L"KTEST_B", L"user b");
    CKEnvironmentSnapshot snapshot(Keys::Path(keys.machine), Keys::Path(keys.user));
    ASSERT_TRUE(snapshot.Update());
    EXPECT_EQ(Value(snapshot, L"KTEST_A"), L"machine a");
    EXPECT_FALSE(snapshot.Update());
    EXPECT_FALSE(snapshot.Update());

    struct Case
    {
        const char* what;
        std::function<void()> change;
        const wchar_t* name;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"a new user value", [&] { Set(keys.user, L"KTEST_C", L"user c"); }, L"KTEST_C", L"user c"},
        {"a changed machine value", [&] { Set(keys.machine, L"KTEST_A", L"machine a2"); }, L"KTEST_A",
         L"machine a2"},
        {"a user value over the machine's", [&] { Set(keys.user, L"KTEST_A", L"user a"); }, L"KTEST_A",
         L"user a"},
        {"a removed user value",
         [&] { RegDeleteKeyValueW(HKEY_CURRENT_USER, keys.user.c_str(), L"KTEST_B"); }, L"KTEST_B",
         L"<unset>"},
        {"a value set by another process",
         [&] { SetFromAnotherProcess(keys.machine, L"KTEST_D", L"by reg"); }, L"KTEST_D", L"by reg"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_TRUE(snapshot.Update());
        EXPECT_EQ(Value(snapshot, c.name), c.expected);
        EXPECT_FALSE(snapshot.Update());
    }
}

// A missing key is read every time, so that it is seen as soon as it exists.
TEST(CKEnvironmentSnapshot, AMissingKeyIsSeenOnceItExists)
{
    Keys keys;
    Set(keys.machine, L"KTEST_A", L"machine a");
    CKEnvironmentSnapshot snapshot(Keys::Path(keys.machine), Keys::Path(keys.user));
    EXPECT_TRUE(snapshot.Update());
    EXPECT_TRUE(snapshot.Update());
    Set(keys.user, L"KTEST_B", L"user b");
    EXPECT_TRUE(snapshot.Update());
    EXPECT_EQ(Value(snapshot, L"KTEST_B"), L"user b");
    EXPECT_FALSE(snapshot.Update());
}

// The runner's thread that last read the keys ends between two runs: a change after that is still
// seen by the next update on another thread.
TEST(CKEnvironmentSnapshot, AChangeAfterTheReadingThreadEndedIsSeen)
{
    Keys keys;
    Set(keys.machine, L"KTEST_A", L"machine a");
    Set(keys.user, L"KTEST_B", L"user b");
    CKEnvironmentSnapshot snapshot(Keys::Path(keys.machine), Keys::Path(keys.user));
    std::thread([&] { EXPECT_TRUE(snapshot.Update()); }).join();
    Set(keys.user, L"KTEST_B", L"user b2");
    EXPECT_TRUE(snapshot.Update());
    EXPECT_EQ(Value(snapshot, L"KTEST_B"), L"user b2");
}
