#include "KFormat.h"
#include "KProcess.h"
#include "KProcessEnvironment.h"
#include "KTestSupport.h"
#include <atomic>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>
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
    CKProcessEnvironment::StartProcessEnvVarsUpdated(process, KTEST_BUILT("tests/KLib/KSleepExit.exe"),
                                                     L"0 0", false);
    WaitForSingleObject(process.GetProcessHandle(), 30000);
    RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);

    EXPECT_EQ(Variable(name.c_str()), L"from the user");
    wchar_t tempAfter[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tempAfter);
    EXPECT_STREQ(tempAfter, tempBefore); // the user's temporary folder, not the machine's
    SetEnvironmentVariableW(name.c_str(), nullptr);
}

namespace
{
// Values of this test process in the user's environment key, removed afterwards.
struct UserValues
{
    std::vector<std::wstring> names;
    void Set(const std::wstring& name, const std::wstring& value, DWORD type)
    {
        names.push_back(name);
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Environment", name.c_str(), type, value.c_str(),
                                  DWORD((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    ~UserValues()
    {
        for (const std::wstring& name : names)
        {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Environment", name.c_str());
            SetEnvironmentVariableW(name.c_str(), nullptr);
        }
    }
};
} // namespace

// Expandable values come out as the platform's own expansion of them would.
TEST(CKProcessEnvironment, ExpandsAsThePlatformDoes)
{
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    const std::wstring a = L"KTEST_EXA_" + tag;
    UserValues values;
    values.Set(a, L"plain " + tag, REG_SZ);
    const std::wstring texts[] = {
        L"%" + a + L"%\\bin;%SystemRoot%",   // a plain value of the same key, and the machine's
        L"%KTEST_NOWHERE_" + tag + L"%;50%", // an unknown name stays as written
        L"100%%" + a + L"%",                 // an empty name, then a name
        L"%%",
        L"%" + a + L"%%" + a + L"%",
        L"no names at all",
    };
    for (size_t i = 0; i < std::size(texts); ++i)
        values.Set(L"KTEST_EX" + std::to_wstring(i) + L"_" + tag, texts[i], REG_EXPAND_SZ);

    CKProcessEnvironment::Refresh();

    ASSERT_EQ(Variable(a.c_str()), L"plain " + tag);
    for (size_t i = 0; i < std::size(texts); ++i)
    {
        wchar_t expected[4096] = {};
        ASSERT_GT(ExpandEnvironmentStringsW(texts[i].c_str(), expected, 4096), 0u);
        EXPECT_EQ(Variable((L"KTEST_EX" + std::to_wstring(i) + L"_" + tag).c_str()), expected)
            << KWideToUtf8(texts[i]);
    }
}

// Setups run on engine threads while downloads pick their folder from TEMP on others: a refresh
// must never show the machine's temporary folder in place of the user's, not even for a moment.
TEST(CKProcessEnvironment, OtherThreadsNeverSeeTheMachinesTemporaryFolder)
{
    CKProcessEnvironment::Refresh(); // from here on a refresh has nothing to change
    const std::wstring before = Variable(L"TEMP");
    const std::wstring touched = L"KTEST_TOUCHED_" + std::to_wstring(GetCurrentProcessId());
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, differing{0};
    std::thread reader([&] {
        while (!stop)
        {
            if (Variable(L"TEMP") != before)
                ++differing;
            ++reads;
        }
    });
    while (reads == 0)
        Sleep(0);
    const int readsBefore = reads;
    for (int i = 0; i < 40; ++i)
    {
        // A change to the user's key: every refresh composes both keys afresh rather than keeping
        // what it read before.
        const std::wstring value = std::to_wstring(i);
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Environment", touched.c_str(), REG_SZ, value.c_str(),
                        DWORD((value.size() + 1) * sizeof(wchar_t)));
        CKProcessEnvironment::Refresh();
    }
    const int readsDuring = reads - readsBefore;
    stop = true;
    reader.join();
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Environment", touched.c_str());
    EXPECT_EQ(Variable(touched.c_str()), L"39");
    SetEnvironmentVariableW(touched.c_str(), nullptr);
    EXPECT_GT(readsDuring, 0);
    EXPECT_EQ(differing.load(), 0);
    EXPECT_EQ(Variable(L"TEMP"), before);
}

// Another process adding and removing its variables while a refresh reads them fails nothing. The
// churn is in a key of the test's own: in the real one it would disturb other suites' refreshes.
TEST(CKProcessEnvironment, ValuesRemovedWhileReadAreSkipped)
{
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    const std::wstring sub = L"Software\\KTest\\Churn" + tag;
    const std::wstring name = L"KTEST_GONE_" + tag;
    const wchar_t kept[] = L"kept";
    ASSERT_EQ(
        RegSetKeyValueW(HKEY_CURRENT_USER, sub.c_str(), (L"Z" + name).c_str(), REG_SZ, kept, sizeof kept),
        ERROR_SUCCESS);
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        const wchar_t value[] = L"now you see me";
        while (!stop)
        {
            RegSetKeyValueW(HKEY_CURRENT_USER, sub.c_str(), name.c_str(), REG_SZ, value, sizeof value);
            RegDeleteKeyValueW(HKEY_CURRENT_USER, sub.c_str(), name.c_str());
        }
    });
    for (int i = 0; i < 300; ++i)
        EXPECT_NO_THROW(
            CKProcessEnvironment::RefreshEnvironmentVariables(L"HKEY_CURRENT_USER\\" + sub, REG_SZ));
    stop = true;
    churn.join();
    RegDeleteTreeW(HKEY_CURRENT_USER, sub.c_str());
    SetEnvironmentVariableW(name.c_str(), nullptr);
    SetEnvironmentVariableW((L"Z" + name).c_str(), nullptr);
}

// A value that is no proper string (written by a faulty program) must not fail every setup's start.
TEST(CKProcessEnvironment, MalformedValuesAreSkipped)
{
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    const std::wstring sub = L"Software\\KTest\\Malformed" + tag;
    const std::wstring good = L"KTEST_GOOD_" + tag;
    const wchar_t fine[] = L"fine";
    const wchar_t unterminated[] = {L'a', L'b', L'c'};
    struct Raw
    {
        std::wstring name;
        const void* data;
        DWORD bytes;
    };
    const Raw raws[] = {
        {L"KTEST_EMPTY_" + tag, L"", 0},
        {L"KTEST_UNTERMINATED_" + tag, unterminated, sizeof unterminated},
        {L"KTEST_ODD_" + tag, "xyz", 3},
        {good, fine, sizeof fine},
    };
    for (const Raw& raw : raws)
        ASSERT_EQ(
            RegSetKeyValueW(HKEY_CURRENT_USER, sub.c_str(), raw.name.c_str(), REG_SZ, raw.data, raw.bytes),
            ERROR_SUCCESS);
    for (DWORD type : {DWORD(REG_SZ), DWORD(REG_EXPAND_SZ)})
        EXPECT_NO_THROW(
            CKProcessEnvironment::RefreshEnvironmentVariables(L"HKEY_CURRENT_USER\\" + sub, type));
    EXPECT_EQ(Variable(good.c_str()), L"fine");
    // An unterminated string may be read with its terminator added (the platform does that under
    // Wine): either way it fails nothing.
    RegDeleteTreeW(HKEY_CURRENT_USER, sub.c_str());
    for (const Raw& raw : raws)
        SetEnvironmentVariableW(raw.name.c_str(), nullptr);
}
