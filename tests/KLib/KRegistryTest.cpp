/*
 * Checks CKRegistry against the real registry, using raw platform calls as the independent side.
 * Most tests prepare keys and values with the fixture's raw helpers and read them through
 * CKRegistry, or write through it and inspect the result raw, so that an error shared by its
 * reader and writer cannot hide. The fixture gives each test its own key under the current user
 * and removes it before and after. Failures are compared as chains of error codes, with the cause
 * first and the wrapping errors after it.
 */
#include "KTestErrors.h"
#include "KRegistry.h"
#include <gtest/gtest.h>
#include <functional>

namespace
{
// These two are Win32 errors 2 (file not found) and 13 (invalid data) in their HRESULT form, the
// shape in which they appear in the chains.
const int32_t kFileNotFound = int32_t(0x80070002);
const int32_t kInvalidData = int32_t(0x8007000D);

// Each test works under a key of its own below HKCU\Software\KTest, removed afterwards with raw calls.
class RegistryTest : public ::testing::Test
{
protected:
    // The key's name joins the process id and the test's name, so test processes running side by
    // side do not meet. The delete at the end clears what an aborted run with the same process id
    // may have left.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_sub = L"Software\\KTest\\" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                std::wstring(info->name(), info->name() + strlen(info->name()));
        m_root = L"HKEY_CURRENT_USER\\" + m_sub;
        RegDeleteTreeW(HKEY_CURRENT_USER, m_sub.c_str());
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, m_sub.c_str()); }

    // Writes a value with raw calls, bytes as given (no terminator added).
    void RawSet(const std::wstring& rel, const std::wstring& name, DWORD type, const void* data, DWORD bytes)
    {
        // An empty rel means the test's own key. RegSetKeyValueW creates missing keys on the way,
        // so callers can name a deep path such as "tree\\a\\b" without preparing it.
        std::wstring key = rel.empty() ? m_sub : m_sub + L"\\" + rel;
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), type, data, bytes),
                  ERROR_SUCCESS);
    }
    void RawSetString(const std::wstring& rel, const std::wstring& name, const std::wstring& text,
                      DWORD type = REG_SZ)
    {
        // The size is in bytes and includes the terminator. Zeros inside the text count too: the
        // four characters of "a\0b\0" are stored as five, which gives a REG_MULTI_SZ its closing
        // double zero.
        RawSet(rel, name, type, text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t)));
    }
    // Asks the platform directly, so that checks on creating and deleting do not depend on
    // CKRegistry::Exists. A key that cannot be opened for reading counts as absent.
    bool RawKeyExists(const std::wstring& rel)
    {
        HKEY h = nullptr;
        std::wstring key = rel.empty() ? m_sub : m_sub + L"\\" + rel;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
            return false;
        RegCloseKey(h);
        return true;
    }

    // The same key in two spellings: m_sub is relative to HKEY_CURRENT_USER for raw calls, m_root
    // starts with the root's name as CKRegistry expects.
    std::wstring m_sub;
    std::wstring m_root;
};

using ktest::Raised;
} // namespace

TEST_F(RegistryTest, PathsNeedALongRootNameAndSkipEmptyComponents)
{
    struct Case
    {
        std::wstring path;
        bool valid;
    } cases[] = {
        {L"HKLM\\Software", false},
        {L"HKCU", false},
        {L"hkey_current_user\\Software", false}, // root names match exactly
        {L"", false},
        {L"\\Software", false},
        {L"HKEY_CURRENT_USER", true}, // the root itself
        {L"HKEY_CURRENT_USER\\\\Software\\", true},
        {L"\\HKEY_CURRENT_USER\\Software", true},
        {L"HKEY_LOCAL_MACHINE\\Software", true},
        {L"HKEY_USERS", true},
        {L"HKEY_CLASSES_ROOT", true},
        {L"HKEY_CURRENT_CONFIG", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        if (c.valid)
        {
            // The second argument makes a failed open raise, so a valid path that does not open
            // ends the test with the error itself.
            EXPECT_TRUE(CKRegistry::RegOpenRegKey(c.path, true).valid());
            continue;
        }
        // Passing false silences a missing key, as the next test shows, but not a malformed path.
        CKException e = Raised([&] { CKRegistry::RegOpenRegKey(c.path, false); });
        EXPECT_EQ(ktest::ErrorChain(e), std::vector<int32_t>{KE_INVALID_PARAMETER});
        EXPECT_EQ(e.GetDescription(), L"Invalid function parameter.\n\tRegistrykey:\t" + c.path + L"\n");
        // A malformed path is never hidden behind a default.
        EXPECT_TRUE(Raised([&] {
                        CKRegistry::GetStringValue(c.path, L"v", L"dflt");
                    }).HasErrorCode(KE_INVALID_PARAMETER));
        EXPECT_TRUE(Raised([&] { CKRegistry::Exists(c.path); }).HasErrorCode(KE_INVALID_PARAMETER));
    }
    // The root's own handle enumerates its subkeys like any other key.
    auto names = CKRegistry::GetSubKeyNames(L"HKEY_CURRENT_USER");
    // Names come in no promised order, hence a search rather than a comparison of the whole list.
    EXPECT_NE(std::find(names.begin(), names.end(), L"Software"), names.end());
}

TEST_F(RegistryTest, OpenMissingKeyReturnsNoneOrRaisesAndCreateBuildsTheChain)
{
    const std::wstring path = m_root + L"\\a\\b\\c";
    // Without the raise flag a missing key is an ordinary outcome, told by an invalid handle.
    EXPECT_FALSE(CKRegistry::RegOpenRegKey(path, false).valid());

    CKException e = Raised([&] { CKRegistry::RegOpenRegKey(path, true); });
    // The platform's cause comes first and the wrapper added while opening comes second. The
    // reported path is the full one asked for, not the first missing part.
    EXPECT_EQ(ktest::ErrorChain(e), (std::vector<int32_t>{kFileNotFound, KE_REG_OPEN_KEY}));
    EXPECT_EQ(ktest::LastInfo(e, L"Registrykey"), path);

    // With both further flags set, all three missing levels are created and the handle allows
    // writing.
    KRegKey created = CKRegistry::RegOpenRegKey(path, false, true, true);
    ASSERT_TRUE(created.valid());
    EXPECT_TRUE(RawKeyExists(L"a\\b\\c"));
    // Opened for writing: the handle takes a value.
    DWORD one = 1;
    EXPECT_EQ(RegSetValueExW(created.get(), L"w", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
              ERROR_SUCCESS);
    // Without write access it does not.
    KRegKey readOnly = CKRegistry::RegOpenRegKey(path, true);
    // The key exists by now, so the open succeeds and only the missing access right can refuse the
    // value.
    EXPECT_NE(RegSetValueExW(readOnly.get(), L"w", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
              ERROR_SUCCESS);
}

TEST_F(RegistryTest, StringValuesRoundTripWithTheirTerminator)
{
    CKRegistry::SetValue(m_root + L"\\x\\y", L"Name", L"Caf\u00e9 \u4e2d");
    CKRegistry::SetValue(m_root + L"\\x\\y", L"", std::wstring(L"default value"));
    CKRegistry::SetValue(m_root + L"\\x\\y", L"empty", L"");
    EXPECT_EQ(CKRegistry::GetStringValue(m_root + L"\\x\\y", L"Name"), L"Caf\u00e9 \u4e2d");
    // The registry ignores case in value names but keeps the spelling they were written with.
    EXPECT_EQ(CKRegistry::GetStringValue(m_root + L"\\x\\y", L"name"), L"Caf\u00e9 \u4e2d");
    // An empty name addresses the key's default value, which is separate from the value called
    // "empty".
    EXPECT_EQ(CKRegistry::GetStringValue(m_root + L"\\x\\y", L""), L"default value");
    EXPECT_EQ(CKRegistry::GetStringValue(m_root + L"\\x\\y", L"empty"), L"");

    DWORD type = 0, bytes = 0;
    // With no buffer the call reports only type and size, which shows what was stored without
    // going through CKRegistry's own reader.
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, (m_sub + L"\\x\\y").c_str(), L"Name", RRF_RT_ANY | RRF_NOEXPAND,
                           &type, nullptr, &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(bytes, DWORD(7 * sizeof(wchar_t))); // six characters and the zero

    // Expandable strings come back unexpanded; 1039 characters still fit.
    RawSetString(L"", L"exp", L"%SystemRoot%\\x", REG_EXPAND_SZ);
    EXPECT_EQ(CKRegistry::GetStringValue(m_root, L"exp"), L"%SystemRoot%\\x");
    RawSetString(L"", L"long", std::wstring(1039, L'q'));
    // With its zero this makes 1040 characters; a much longer text is read in the next test.
    EXPECT_EQ(CKRegistry::GetStringValue(m_root, L"long"), std::wstring(1039, L'q'));

    // A null text writes nothing and fails as a write.
    CKException e =
        Raised([&] { CKRegistry::SetValue(m_root, L"null", static_cast<const wchar_t*>(nullptr)); });
    // The cast picks the overload taking a pointer, since a null cannot be turned into a
    // std::wstring.
    EXPECT_EQ(e.GetLastErrorCode(), KE_REG_WRITE);
    EXPECT_FALSE(CKRegistry::Exists(m_root, L"null"));
}

TEST_F(RegistryTest, UnreadableStringsGiveTheDefaultOrTheReadError)
{
    const DWORD number = 7;
    // The platform adds a forgotten terminator when the character after the data is zero.
    const wchar_t unterminated[] = {L'a', L'b', L'X', L'\0'};
    RawSet(L"", L"dword", REG_DWORD, &number, sizeof(number));
    // Only "ab" is stored, four bytes. The X behind it in memory keeps the platform from finding a
    // zero there and adding it as the terminator.
    RawSet(L"", L"unterminated", REG_SZ, unterminated, 2 * sizeof(wchar_t));
    // Three bytes are no whole number of two-byte characters.
    RawSet(L"", L"odd", REG_SZ, "a\0\0", 3);
    RawSet(L"", L"zerolength", REG_SZ, "", 0);
    RawSetString(L"", L"multi", std::wstring(L"a\0b\0", 4), REG_MULTI_SZ);
    RawSetString(L"", L"long", std::wstring(20000, L'q'));

    struct Case
    {
        std::wstring key;
        std::wstring value;
        std::vector<int32_t> chain;
    } cases[] = {
        {m_root + L"\\missing", L"v", {kFileNotFound, KE_REG_OPEN_KEY, KE_REG_READ}},
        {m_root, L"missing", {kFileNotFound, KE_REG_READ}},
        {m_root, L"dword", {kInvalidData, KE_REG_READ}},
        {m_root, L"unterminated", {kInvalidData, KE_REG_READ}},
        {m_root, L"odd", {kInvalidData, KE_REG_READ}},
        {m_root, L"zerolength", {kInvalidData, KE_REG_READ}},
        {m_root, L"multi", {kInvalidData, KE_REG_READ}},
    };
    // Each unreadable value is read in both ways: with a default, which swallows the error, and
    // without one, which raises it. A missing key has one link more in its chain than a missing
    // value, because the failed open is wrapped before the read is.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.value.begin(), c.value.end()));
        EXPECT_EQ(CKRegistry::GetStringValue(c.key, c.value, L"dflt"), L"dflt");
        // An empty default still counts as a default; only leaving it out, or passing nullopt,
        // makes the read raise.
        EXPECT_EQ(CKRegistry::GetStringValue(c.key, c.value, L"", true), L"");
        CKException e = Raised([&] { CKRegistry::GetStringValue(c.key, c.value); });
        EXPECT_EQ(ktest::ErrorChain(e), c.chain);
        EXPECT_EQ(ktest::LastInfo(e, L"Registrykey"), c.key + L"\\" + c.value);
        EXPECT_EQ(ktest::LastInfo(e, L"bUse64bitHive"), L"0");
        // The nullopt holds the default's place so that the 64-bit flag can follow. Both views
        // share this part of the user's registry, so the flag changes only the recorded detail,
        // not the failure.
        CKException e64 = Raised([&] { CKRegistry::GetStringValue(c.key, c.value, std::nullopt, true); });
        EXPECT_EQ(ktest::LastInfo(e64, L"bUse64bitHive"), L"1");
    }
    // Length alone is no reason to fail: a system PATH is often longer than the first buffer.
    EXPECT_EQ(CKRegistry::GetStringValue(m_root, L"long"), std::wstring(20000, L'q'));
}

TEST_F(RegistryTest, DwordValues)
{
    // Too large for a signed number, so a detour through int or a clamp on the way would show.
    CKRegistry::SetValue(m_root + L"\\n", L"count", DWORD(0xFFFFFFFE));
    EXPECT_EQ(CKRegistry::GetDWORDValue(m_root + L"\\n", L"count", 5), DWORD(0xFFFFFFFE));
    DWORD type = 0, bytes = 0;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, (m_sub + L"\\n").c_str(), L"count", RRF_RT_ANY, &type, nullptr,
                           &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(bytes, DWORD(4));

    RawSetString(L"n", L"text", L"12");
    const uint64_t wide = 5;
    // The number 5 would fit a DWORD, but the stored type decides, not the value. Likewise the
    // text "12" is not parsed.
    RawSet(L"n", L"qword", REG_QWORD, &wide, sizeof(wide));
    // The type is right but only two of the four bytes are there, so the size must be checked as
    // well.
    RawSet(L"n", L"short", REG_DWORD, "\1\0", 2);

    struct Case
    {
        std::wstring key;
        std::wstring value;
        std::vector<int32_t> chain;
    } cases[] = {
        {m_root + L"\\n", L"text", {kInvalidData, KE_REG_READ}},
        {m_root + L"\\n", L"qword", {kInvalidData, KE_REG_READ}},
        {m_root + L"\\n", L"short", {kInvalidData, KE_REG_READ}},
        {m_root + L"\\n", L"missing", {kFileNotFound, KE_REG_READ}},
        {m_root + L"\\gone", L"v", {kFileNotFound, KE_REG_OPEN_KEY, KE_REG_READ}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.value.begin(), c.value.end()));
        EXPECT_EQ(CKRegistry::GetDWORDValue(c.key, c.value, 42), DWORD(42));
        // Unlike with strings, the default is always passed here; the fourth argument decides
        // whether a failure raises in spite of it.
        CKException e = Raised([&] { CKRegistry::GetDWORDValue(c.key, c.value, 42, true); });
        EXPECT_EQ(ktest::ErrorChain(e), c.chain);
        EXPECT_EQ(ktest::LastInfo(e, L"Registrykey"), c.key + L"\\" + c.value);
    }
    // None of the failed reads above may have created the key they looked for.
    EXPECT_FALSE(RawKeyExists(L"gone"));

    // With createKey a missing key is made and the default returned.
    EXPECT_EQ(CKRegistry::GetDWORDValue(m_root + L"\\made\\here", L"v", 9, false, true), DWORD(9));
    // Both missing levels were built, although the call is a read and still answered with the
    // default.
    EXPECT_TRUE(RawKeyExists(L"made\\here"));
}

TEST_F(RegistryTest, EnumerationAndExistence)
{
    const DWORD n = 1;
    RawSetString(L"", L"s1", L"a");
    RawSet(L"", L"d1", REG_DWORD, &n, 4);
    RawSetString(L"", L"s2", L"b", REG_EXPAND_SZ);
    RawSetString(L"", L"s3", L"c");
    RawSetString(L"k1", L"x", L"1");
    RawSetString(L"k2\\deep", L"x", L"1");

    auto subs = CKRegistry::GetSubKeyNames(m_root);
    // Enumeration order is not guaranteed, so results are sorted before they are compared.
    std::sort(subs.begin(), subs.end());
    // Only direct children are listed: "deep" below k2 does not appear.
    EXPECT_EQ(subs, (std::vector<std::wstring>{L"k1", L"k2"}));

    // Turns each value into "name:type" so that one comparison covers both. The numbers are the
    // platform's: 1 for REG_SZ, 2 for REG_EXPAND_SZ, 4 for REG_DWORD.
    auto names = [](const std::vector<CKRegistry::ValueInfo>& values) {
        std::vector<std::wstring> out;
        for (const auto& v : values)
            out.push_back(v.name + L":" + std::to_wstring(v.type));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names(CKRegistry::GetValueNames(m_root)),
              (std::vector<std::wstring>{L"d1:4", L"s1:1", L"s2:2", L"s3:1"}));
    // The filter matches the type exactly, so the expandable s2 is left out although it is a
    // string too.
    EXPECT_EQ(names(CKRegistry::GetValueNames(m_root, REG_SZ)),
              (std::vector<std::wstring>{L"s1:1", L"s3:1"}));
    EXPECT_TRUE(CKRegistry::GetValueNames(m_root, REG_BINARY).empty());
    // A missing key gives an empty list here and not an error, so callers cannot tell it from an
    // empty key.
    EXPECT_TRUE(CKRegistry::GetSubKeyNames(m_root + L"\\none").empty());
    EXPECT_TRUE(CKRegistry::GetValueNames(m_root + L"\\none").empty());

    EXPECT_TRUE(CKRegistry::Exists(m_root));
    EXPECT_TRUE(CKRegistry::Exists(m_root + L"\\k2\\deep"));
    EXPECT_FALSE(CKRegistry::Exists(m_root + L"\\k3"));
    EXPECT_TRUE(CKRegistry::Exists(m_root, L"S1"));
    EXPECT_FALSE(CKRegistry::Exists(m_root, L"s9"));
    // A value asked for under a missing key is simply absent; the failed open does not raise.
    EXPECT_FALSE(CKRegistry::Exists(m_root + L"\\k3", L"s1"));
}

TEST_F(RegistryTest, DeleteValuesAndWholeTrees)
{
    const DWORD n = 3;
    RawSetString(L"", L"keep", L"k");
    RawSetString(L"", L"drop", L"d");
    RawSetString(L"tree", L"v", L"1");
    RawSet(L"tree\\a\\b", L"d", REG_DWORD, &n, 4);
    RawSetString(L"tree\\a\\c", L"", L"default");
    RawSetString(L"tree\\text/html", L"v", L"slash in the name"); // a legal key name
    RawSetString(L"other", L"v", L"1");

    // With a value name only that value goes, found without regard to case. Without a name, as
    // further down, the key goes with everything below it.
    CKRegistry::Delete(m_root, L"DROP");
    EXPECT_FALSE(CKRegistry::Exists(m_root, L"drop"));
    EXPECT_TRUE(CKRegistry::Exists(m_root, L"keep"));

    // Missing keys and values are no errors.
    CKRegistry::Delete(m_root, L"drop");
    CKRegistry::Delete(m_root + L"\\none", L"v");
    CKRegistry::Delete(m_root + L"\\none");
    CKRegistry::Delete(m_root + L"\\none\\deeper");

    // The tree is three levels deep and has a slash in one key name, so the delete must descend
    // and must split paths at backslashes only.
    CKRegistry::Delete(m_root + L"\\tree\\"); // a trailing separator is harmless
    EXPECT_FALSE(RawKeyExists(L"tree"));
    EXPECT_TRUE(RawKeyExists(L"other"));
    EXPECT_TRUE(CKRegistry::Exists(m_root, L"keep"));

    CKRegistry::DeleteRecursively(m_root);
    EXPECT_FALSE(RawKeyExists(L""));

    // DeleteRecursively is the strict one: it raises for a missing key, where Delete above passes
    // over it in silence.
    CKException missing = Raised([&] { CKRegistry::DeleteRecursively(m_root + L"\\never"); });
    EXPECT_EQ(missing.GetLastErrorCode(), KE_REG_DELETE_KEY);
    EXPECT_EQ(ktest::LastInfo(missing, L"Registrykey"), m_root + L"\\never");
}

TEST_F(RegistryTest, DeletingARootIsRefusedBeforeAnythingIsTouched)
{
    RawSetString(L"", L"v", L"1");
    // The trailing separator leaves an empty component, which is skipped, so the path names the
    // root alone.
    CKException e = Raised([&] { CKRegistry::DeleteRecursively(L"HKEY_CURRENT_USER\\"); });
    EXPECT_EQ(ktest::ErrorChain(e), std::vector<int32_t>{KE_INVALID_PARAMETER});
    // The test's own key lies below that root and serves as the witness that nothing was removed.
    EXPECT_TRUE(RawKeyExists(L""));
}

TEST_F(RegistryTest, SixtyFourBitViewFindsKeysOnlyThere)
{
    const std::wstring sub = L"Software\\KTest\\" + std::to_wstring(GetCurrentProcessId()) + L"_view";
    const std::wstring path = L"HKEY_LOCAL_MACHINE\\" + sub;
    // Writes the same path in the view given by the flag. Under HKEY_LOCAL_MACHINE\Software the
    // 32-bit and 64-bit views are separate keys, and writing there needs administrator rights.
    auto create = [&](REGSAM view, const wchar_t* value) {
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view,
                                  nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(h, L"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       DWORD((wcslen(value) + 1) * sizeof(wchar_t)));
        RegCloseKey(h);
    };
    // The fixture removes only its key under the current user, so both machine views are deleted
    // here, once before the test and once after it.
    auto cleanup = [&] {
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), KEY_WOW64_64KEY, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), KEY_WOW64_32KEY, 0);
    };
    cleanup();

    create(KEY_WOW64_32KEY, L"thirty-two");
    // Only the 32-bit key exists at this point, so falling back to that view would be noticed.
    EXPECT_FALSE(CKRegistry::Exists(path, std::nullopt, true));
    EXPECT_EQ(CKRegistry::GetStringValue(path, L"v", L"none", true), L"none");

    create(KEY_WOW64_64KEY, L"sixty-four");
    EXPECT_TRUE(CKRegistry::Exists(path, L"v", true));
    // Both keys exist now with different texts, so the text proves which view was read.
    EXPECT_EQ(CKRegistry::GetStringValue(path, L"v", L"none", true), L"sixty-four");
    EXPECT_EQ(CKRegistry::GetStringValue(path, L"v", std::nullopt, true), L"sixty-four");
    cleanup();
}
