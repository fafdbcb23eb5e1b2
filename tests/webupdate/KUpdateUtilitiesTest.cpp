/*
 * Checks CKUpdateUtilities against the real registry, folders and environment of the machine. The
 * known models are kept as one semicolon-separated registry value; the tests write it directly or
 * through AddKnownMCs, then compare both the raw text and the parsed list. The removal tests build
 * settings in the registry and two folders, delete them in one call and look at what is left. The
 * environment tests write registry values, refresh from them and read the variables back, in this
 * process or through a child that dumps its own. Because this state outlives a test, guards and
 * TearDown methods bracket it, and names carry the process id where test processes could meet.
 */
#include "KException.h"
#include "KFileUtilities.h"
#include "KHandle.h"
#include "KFormat.h"
#include "KProcess.h"
#include "KProgramConfig.h"
#include "KRegistry.h"
#include "KTestSupport.h"
#include "KTestUpdateSettings.h"
#include "KUpdateUtilities.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <map>

namespace
{
const wchar_t kManagerKey[] = L"HKEY_LOCAL_MACHINE\\Software\\Valdor\\Update Manager";
const std::vector<std::wstring> kNone;

// Builds the smallest program node the support checks need. With no models the supported-devices
// element is left out altogether, not written empty, so Program({}) stands for a program without
// any device restriction.
std::unique_ptr<CKProgramConfig> Program(const std::vector<std::wstring>& models)
{
    XmlNode program(L"program");
    program.AppendAttribute(L"id", L"P");
    if (!models.empty())
    {
        XmlNode* devices = program.AppendChild(L"supported-devices");
        for (const std::wstring& m : models)
            devices->AppendChild(L"mc")->AppendAttribute(L"id", m);
    }
    return std::make_unique<CKProgramConfig>(program, L"en-uk", Media, L"");
}

// Returns the raw text, not the parsed list, so that separators and repeats can be checked. The
// default "<missing>" tells an absent value from one that exists but is empty.
std::wstring StoredMCs()
{
    return CKRegistry::GetStringValue(kManagerKey, L"knownMCs", std::wstring(L"<missing>"));
}
} // namespace

TEST(KUpdateUtilities, HaveCommonStrings)
{
    // Comparison is exact, so M1 and m1 differ. Two empty lists have nothing in common, yet an
    // empty string counts as an item: {""} and {""} match.
    struct Case
    {
        std::vector<std::wstring> a, b;
        bool expected;
    } cases[] = {
        {{L"M1", L"M2"}, {L"M3", L"M2"}, true},
        {{L"M1"}, {L"m1"}, false},
        {{}, {L"M1"}, false},
        {{L"M1"}, {}, false},
        {{}, {}, false},
        {{L""}, {L""}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKUpdateUtilities::HaveCommonStrings(c.a, c.b), c.expected);
}

TEST(KUpdateUtilities, ProgramSupportByModels)
{
    // Without a device list the program fits even when no model is known.
    auto any = Program({});
    EXPECT_TRUE(CKUpdateUtilities::IsProgSupportedByMCs(*any, kNone));
    EXPECT_TRUE(CKUpdateUtilities::IsProgSupportedByMCs(*any, {L"M1"}));

    // With a device list one matching id is enough, and an empty list of models now means
    // unsupported, the opposite of the unrestricted program above.
    auto m9 = Program({L"M9"});
    EXPECT_FALSE(CKUpdateUtilities::IsProgSupportedByMCs(*m9, {L"M1", L"M2"}));
    EXPECT_FALSE(CKUpdateUtilities::IsProgSupportedByMCs(*m9, {L"m9"}));
    EXPECT_FALSE(CKUpdateUtilities::IsProgSupportedByMCs(*m9, kNone));
    EXPECT_TRUE(CKUpdateUtilities::IsProgSupportedByMCs(*m9, {L"M1", L"M9"}));
}

TEST(KUpdateUtilities, KnownModelsAreAppendedWithoutRepeatingStoredOnes)
{
    ktest::UpdateSettingsGuard guard;
    // The expectations below build on each other and need this empty start.
    EXPECT_TRUE(CKUpdateUtilities::GetKnownMCs().empty());

    // Adding nothing must not create the value: the raw read still gives the default, not an empty
    // string.
    CKUpdateUtilities::AddKnownMCs(kNone);
    EXPECT_EQ(StoredMCs(), L"<missing>");

    CKRegistry::SetValue(kManagerKey, L"knownMCs", L"M1;M2");
    // M2 is already stored, so only M3 goes on the end: "M1;M2" becomes "M1;M2;M3", with the
    // stored order kept.
    CKUpdateUtilities::AddKnownMCs({L"M2", L"M3"});
    EXPECT_EQ(StoredMCs(), L"M1;M2;M3");
    EXPECT_EQ(CKUpdateUtilities::GetKnownMCs(), (std::vector<std::wstring>{L"M1", L"M2", L"M3"}));

    // Ids new to the store are taken as given, even twice; "m1" is not M1.
    CKUpdateUtilities::AddKnownMCs({L"M4", L"M4", L"m1"});
    EXPECT_EQ(StoredMCs(), L"M1;M2;M3;M4;M4;m1");

    // Empty items of a hand-edited value are dropped and not written back.
    CKRegistry::SetValue(kManagerKey, L"knownMCs", L";M1;;M2;");
    EXPECT_EQ(CKUpdateUtilities::GetKnownMCs(), (std::vector<std::wstring>{L"M1", L"M2"}));
    CKUpdateUtilities::AddKnownMCs({L"M5"});
    EXPECT_EQ(StoredMCs(), L"M1;M2;M5");

    // The store holds M1, M2 and M5 here, so the program for M9 is refused until that id is added.
    // The unrestricted program does not depend on the store, which is checked again after the
    // clearing below.
    auto m9 = Program({L"M9"});
    EXPECT_FALSE(CKUpdateUtilities::IsProgSupportedByKnownMCs(*m9));
    CKUpdateUtilities::AddKnownMCs({L"M9"});
    EXPECT_TRUE(CKUpdateUtilities::IsProgSupportedByKnownMCs(*m9));
    EXPECT_TRUE(CKUpdateUtilities::IsProgSupportedByKnownMCs(*Program({})));

    CKUpdateUtilities::ClearKnownMCs();
    EXPECT_EQ(StoredMCs(), L"<missing>");
    CKUpdateUtilities::ClearKnownMCs(); // nothing to delete is no error
    EXPECT_TRUE(CKUpdateUtilities::IsProgSupportedByKnownMCs(*Program({})));
}

TEST(KUpdateUtilities, RemoveSettingsClearsEveryItem)
{
    ktest::UpdateSettingsGuard guard;
    const std::wstring userKey = CKUpdateUtilities::UserSettingsKey;
    // A subkey beside a plain value makes the removal recursive: deleting a registry key that
    // still has subkeys fails on Windows.
    CKRegistry::SetValue(userKey + L"\\Sub", L"v", L"1");
    CKRegistry::SetValue(userKey, L"w", L"2");
    CKRegistry::SetValue(kManagerKey, L"knownMCs", L"M1");
    // This value shares the machine key with knownMCs. It must survive, which shows that the
    // removal deletes the one value and not the whole key.
    CKRegistry::SetValue(kManagerKey, L"KTestNeighbour", L"stays");
    // Nested folders and files at different depths mean that removing an empty folder would not be
    // enough.
    CKFileUtilities::BuildDirectory(ktest::UpdateSettingsGuard::AppDataFolder() + L"\\deep\\er");
    ktest::WriteBytes(ktest::UpdateSettingsGuard::AppDataFolder() + L"\\deep\\x", "x");
    CKFileUtilities::BuildDirectory(ktest::UpdateSettingsGuard::TempFolder() + L"\\pkg");
    ktest::WriteBytes(ktest::UpdateSettingsGuard::TempFolder() + L"\\pkg\\a.msi.part", "part");
    ktest::WriteBytes(ktest::UpdateSettingsGuard::AppDataFolder() + L"\\UpdateIgnore.xml", "<x/>");

    CKUpdateUtilities::RemoveUpdateManagerSettings();

    EXPECT_FALSE(CKRegistry::Exists(userKey));
    EXPECT_FALSE(CKFileUtilities::FileExists(ktest::UpdateSettingsGuard::AppDataFolder()));
    EXPECT_FALSE(CKFileUtilities::FileExists(ktest::UpdateSettingsGuard::TempFolder()));
    EXPECT_EQ(StoredMCs(), L"<missing>");
    EXPECT_EQ(CKRegistry::GetStringValue(kManagerKey, L"KTestNeighbour"), L"stays");
    // The neighbour is meant to outlast the removal, so the test has to take it away itself.
    CKRegistry::Delete(kManagerKey, std::wstring(L"KTestNeighbour"));
}

TEST(KUpdateUtilities, RemoveSettingsLeavesWhatALinkPointsAt)
{
    // The download folder itself is a link; then the ignore-list folder holds one.
    for (bool top : {true, false})
    {
        SCOPED_TRACE(top ? "download folder is a link" : "link inside");
        ktest::UpdateSettingsGuard guard;
        ktest::TempDir elsewhere;
        // A removal that walked through the link would delete this file along with the link.
        ktest::WriteBytes(elsewhere / L"sentinel.txt", "keep me");
        CKFileUtilities::BuildDirectory(ktest::UpdateSettingsGuard::AppDataFolder());
        const std::wstring link = top ? ktest::UpdateSettingsGuard::TempFolder()
                                      : ktest::UpdateSettingsGuard::AppDataFolder() + L"\\inner";
        // When the link is the download folder, MakeJunction supplies that folder itself. In the
        // other round it is built here, so that both folders exist and the inner link is the one
        // special thing.
        if (!top)
            CKFileUtilities::BuildDirectory(ktest::UpdateSettingsGuard::TempFolder());
        ASSERT_TRUE(ktest::MakeJunction(link, elsewhere.Path()));
        try
        {
            CKUpdateUtilities::RemoveUpdateManagerSettings();
            EXPECT_FALSE(CKFileUtilities::FileExists(link));
        }
        catch (const CKException&)
        {
            // Wine 8 cannot remove a link itself; Windows removes it.
        }
        // Placed after the try block so that it is checked whether the removal succeeded or
        // raised. A link that could not be removed is tolerated; a lost target file is not.
        EXPECT_EQ(ktest::ReadBytes(elsewhere / L"sentinel.txt"), "keep me");
        // Takes away a link left by a removal that raised, before the guard and the target folder
        // go out of scope.
        ktest::RemoveJunction(link);
    }
}

// A folder that is missing is already clear: the other items are removed all the same.
TEST(KUpdateUtilities, RemoveSettingsGoesOnPastAMissingFolder)
{
    for (bool appData : {false, true})
    {
        // One folder exists in each round: the temporary one first, then the application data one.
        // The missing folder thus comes up on both sides, and the registry items must go in both
        // rounds.
        ktest::UpdateSettingsGuard guard;
        CKRegistry::SetValue(CKUpdateUtilities::UserSettingsKey, L"w", L"2");
        CKRegistry::SetValue(kManagerKey, L"knownMCs", L"M1");
        CKFileUtilities::BuildDirectory(appData ? ktest::UpdateSettingsGuard::AppDataFolder()
                                                : ktest::UpdateSettingsGuard::TempFolder());

        EXPECT_NO_THROW(CKUpdateUtilities::RemoveUpdateManagerSettings());

        EXPECT_FALSE(CKRegistry::Exists(CKUpdateUtilities::UserSettingsKey));
        EXPECT_FALSE(CKFileUtilities::FileExists(ktest::UpdateSettingsGuard::AppDataFolder()));
        EXPECT_FALSE(CKFileUtilities::FileExists(ktest::UpdateSettingsGuard::TempFolder()));
        EXPECT_EQ(StoredMCs(), L"<missing>") << appData;
    }
}

namespace
{
// Variables of this test in the real system environment key, removed afterwards.
class SystemEnvironmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_tag = std::to_wstring(GetCurrentProcessId());
        m_plain = L"KTEST_PLAIN_" + m_tag;
        m_expand = L"KTEST_EXPAND_" + m_tag;
    }
    void TearDown() override
    {
        // Results are ignored on purpose: a name is listed before its write, so the value may not
        // exist, and deleting a missing value does no harm.
        for (const std::wstring& name : m_created)
            RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kEnvKey, name.c_str());
    }
    void Set(const std::wstring& name, const std::wstring& value, DWORD type)
    {
        // Noted before the write, so that TearDown knows the name even if the assertion below
        // leaves this method early.
        m_created.push_back(name);
        // The size is in bytes and includes the terminating null, as the registry expects for
        // strings: three characters give (3 + 1) * 2 = 8.
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kEnvKey, name.c_str(), type, value.c_str(),
                                  DWORD((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    // Reads the environment of this process, not the registry. A result of 0 becomes "<unset>", so
    // an empty variable and a missing one look the same here.
    static std::wstring Variable(const std::wstring& name)
    {
        wchar_t buf[4096] = {};
        DWORD n = GetEnvironmentVariableW(name.c_str(), buf, 4096);
        return n == 0 ? L"<unset>" : std::wstring(buf, n);
    }
    // Runs the dump fixture and returns what it saw.
    std::map<std::wstring, std::wstring> RunChild(bool commandFolder, const std::wstring& command)
    {
        // The folder lives until the method returns, so the dump is read before it is deleted.
        ktest::TempDir dir;
        const std::wstring out = dir / L"env.txt";
        CKProcess process;
        // The output path is quoted because a temporary path may contain spaces.
        CKUpdateUtilities::StartProcessEnvVarsUpdated(process, command, L"\"" + out + L"\"", commandFolder);
        // The dump is complete only after the child has exited, so the file is read after this
        // wait.
        EXPECT_EQ(WaitForSingleObject(process.GetProcessHandle(), 60000), WAIT_OBJECT_0);
        EXPECT_EQ(process.GetExitCode(), 0u);
        std::map<std::wstring, std::wstring> vars;
        for (const std::wstring& line : CKStringHelperLines(CKFileUtilities::ReadTextFile(out)))
        {
            // The search starts at 1 because Windows keeps entries whose name itself begins with
            // an equals sign. "=C:=C:\dir" splits into "=C:" and "C:\dir"; a search from 0 would
            // give an empty name.
            size_t eq = line.find(L'=', 1);
            if (eq != std::wstring::npos)
                vars[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return vars;
    }
    static std::vector<std::wstring> CKStringHelperLines(const std::wstring& text)
    {
        std::vector<std::wstring> lines;
        size_t start = 0;
        // Only text ended by a line feed counts as a line: "a\nb\n" gives a and b, while "a\nb"
        // gives just a. A carriage return before the line feed would stay in the line.
        for (size_t nl; (nl = text.find(L'\n', start)) != std::wstring::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        return lines;
    }

    static constexpr const wchar_t* kEnvKey =
        L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    std::wstring m_tag, m_plain, m_expand;
    std::vector<std::wstring> m_created;
};
} // namespace

TEST_F(SystemEnvironmentTest, ChildSeesNewSystemVariablesExpanded)
{
    // The expandable value refers to a plain one that is also new, so it only expands right when
    // every plain value is set before expansion.
    Set(m_expand, L"%" + m_plain + L"%\\bin;%SystemRoot%", REG_EXPAND_SZ);
    Set(m_plain, L"C:\\ktest " + m_tag, REG_SZ);
    SetEnvironmentVariableW((L"KTEST_OWN_" + m_tag).c_str(), L"mine");
    // Writing the registry does not change a running process. This confirms that the value seen
    // later comes from the refresh.
    ASSERT_EQ(Variable(m_expand), L"<unset>");

    const std::wstring fixture = KTEST_BUILT("tests/webupdate/KEnvDump.exe");
    auto vars = RunChild(true, fixture);

    EXPECT_EQ(vars[m_plain], L"C:\\ktest " + m_tag);
    // With process id 42 the stored "%KTEST_PLAIN_42%\bin;%SystemRoot%" must arrive as "C:\ktest
    // 42\bin;" followed by the system folder.
    EXPECT_EQ(vars[m_expand], L"C:\\ktest " + m_tag + L"\\bin;" + Variable(L"SystemRoot"));
    EXPECT_EQ(vars[L"KTEST_OWN_" + m_tag], L"mine"); // only in this process: left alone
    // The child was started with the folder flag set, so its working directory is the fixture's
    // own folder. The separator is added so that both sides end alike.
    EXPECT_EQ(CKFileUtilities::EnsurePathSeparatorAtEnd(vars[L"cwd"]),
              CKFileUtilities::GetPathFromFilename(fixture));
    // The caller's own environment carries the refreshed values too.
    EXPECT_EQ(Variable(m_expand), vars[m_expand]);
}

TEST_F(SystemEnvironmentTest, WorkingDirectoryStaysTheCallersWithoutTheFlag)
{
    ktest::TempDir cwd;
    wchar_t before[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH + 1, before);
    ASSERT_TRUE(SetCurrentDirectoryW(cwd.Path().c_str()));
    auto vars = RunChild(false, KTEST_BUILT("tests/webupdate/KEnvDump.exe"));
    // The current directory belongs to the whole process. It is put back before the temporary
    // folder is deleted, since Windows does not remove a directory that is some process's current
    // one.
    SetCurrentDirectoryW(before);
    EXPECT_EQ(CKFileUtilities::EnsurePathSeparatorAtEnd(vars[L"cwd"]),
              CKFileUtilities::EnsurePathSeparatorAtEnd(cwd.Path()));
}

namespace
{
// Values of a key of the test's own, so that nothing the other suites read is disturbed.
class RefreshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The id goes into the key and is appended to the variable names: with process id 42, A
        // becomes A42.
        m_tag = std::to_wstring(GetCurrentProcessId());
        m_sub = L"Software\\KTest\\Env" + m_tag;
        m_key = L"HKEY_CURRENT_USER\\" + m_sub;
    }
    void TearDown() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, m_sub.c_str());
        for (const wchar_t* name : {L"A", L"B", L"C"})
            SetEnvironmentVariableW((name + m_tag).c_str(), nullptr);
    }
    void Set(const std::wstring& name, const std::wstring& value, DWORD type)
    {
        // No other step of the fixture creates the key; the first write does.
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, m_sub.c_str(), (name + m_tag).c_str(), type,
                                  value.c_str(), DWORD((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    std::wstring Variable(const std::wstring& name)
    {
        // Windows limits a variable to 32,767 characters, so with the null the longest one fits.
        std::vector<wchar_t> buf(32768);
        DWORD n = GetEnvironmentVariableW((name + m_tag).c_str(), buf.data(), DWORD(buf.size()));
        return n == 0 ? L"<unset>" : std::wstring(buf.data(), n);
    }
    std::wstring m_tag, m_sub, m_key;
};
} // namespace

TEST_F(RefreshTest, TakesOnlyValuesOfTheGivenTypeUnexpanded)
{
    Set(L"A", L"plain", REG_SZ);
    Set(L"B", L"%A" + m_tag + L"%x", REG_EXPAND_SZ);
    // Only B has this type, so A stays unset. B keeps its percent signs although it names A: this
    // call copies text and leaves expansion to its caller.
    CKUpdateUtilities::RefreshEnvironmentVariables(m_key, REG_EXPAND_SZ);
    EXPECT_EQ(Variable(L"A"), L"<unset>");
    EXPECT_EQ(Variable(L"B"), L"%A" + m_tag + L"%x");
    CKUpdateUtilities::RefreshEnvironmentVariables(m_key, REG_SZ);
    EXPECT_EQ(Variable(L"A"), L"plain");
    // A missing key changes nothing.
    CKUpdateUtilities::RefreshEnvironmentVariables(m_key + L"\\Missing", REG_SZ);
}

// A system PATH over the first buffer's 1,039 characters is common: every length is read.
TEST_F(RefreshTest, LongValuesAreReadWhole)
{
    Set(L"A", L"short", REG_SZ);
    // 1,200 characters are just past the first buffer, and 9,000 are far past it: doubling 1,039
    // once, to 2,078, would hold the first value but not the second.
    Set(L"C", std::wstring(1200, L'x'), REG_SZ);
    Set(L"D", std::wstring(9000, L'y'), REG_SZ);
    EXPECT_NO_THROW(CKUpdateUtilities::RefreshEnvironmentVariables(m_key, REG_SZ));
    EXPECT_EQ(Variable(L"A"), L"short");
    EXPECT_EQ(Variable(L"C"), std::wstring(1200, L'x'));
    EXPECT_EQ(Variable(L"D"), std::wstring(9000, L'y'));
}

// The launcher and the installed 32-bit programs share the known models through the 32-bit view.
TEST(KUpdateUtilities, KnownModelsAreThoseOfThe32BitView)
{
    ktest::UpdateSettingsGuard guard;
    const wchar_t* sub = L"Software\\Valdor\\Update Manager";
    const std::wstring peer = L"P1;P2";
    HKEY key = nullptr;
    // Plays the part of a 32-bit program by opening the key with the Windows API and an explicit
    // view flag. On 64-bit Windows a different view of the same path under Software can hold
    // different values, so CKRegistry must land in this one.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, sub, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"knownMCs", 0, REG_SZ, reinterpret_cast<const BYTE*>(peer.c_str()),
                   DWORD((peer.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    EXPECT_EQ(CKUpdateUtilities::GetKnownMCs(), (std::vector<std::wstring>{L"P1", L"P2"}));
    CKUpdateUtilities::AddKnownMCs({L"P3"});
    wchar_t stored[64] = {};
    DWORD bytes = sizeof(stored);
    // Read back through the same view, to show that the addition also went there and was joined to
    // the peer's list.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, L"knownMCs", nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &bytes),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(std::wstring(stored), L"P1;P2;P3");
}

TEST(KUpdateUtilities, TwoRunsRecordingModelsAtOnceLoseNone)
{
    ktest::UpdateSettingsGuard guard;
    const int each = 150;
    const std::wstring go = L"KTestModelsGo" + std::to_wstring(GetCurrentProcessId());
    // A manual-reset event, so that one SetEvent releases both children. It exists, unsignalled,
    // before either of them is started with its name.
    KHandle start(CreateEventW(nullptr, TRUE, FALSE, go.c_str()));
    CKProcess first, second;
    // Arguments are prefix, count and event name, for example "A 150 KTestModelsGo42".
    first.Run(KTEST_BUILT("tests/webupdate/KAddKnownModels.exe"), L"A " + std::to_wstring(each) + L" " + go,
              L"");
    second.Run(KTEST_BUILT("tests/webupdate/KAddKnownModels.exe"), L"B " + std::to_wstring(each) + L" " + go,
               L"");
    Sleep(500); // both are waiting for the start
    SetEvent(start.get());
    for (CKProcess* p : {&first, &second})
    {
        ASSERT_EQ(WaitForSingleObject(p->GetProcessHandle(), 120000), WAIT_OBJECT_0);
        EXPECT_EQ(p->GetExitCode(), 0u);
    }
    const std::vector<std::wstring> models = CKUpdateUtilities::GetKnownMCs();
    // Adding a model means reading the list, extending it and writing it back, so two unguarded
    // runs could overwrite each other's additions. The count of 300 together with the search for
    // A1 to A150 and B1 to B150 rules out both losses and repeats; the order is left open.
    EXPECT_EQ(models.size(), size_t(2 * each));
    for (const wchar_t* prefix : {L"A", L"B"})
        for (int i = 1; i <= each; ++i)
            EXPECT_NE(std::find(models.begin(), models.end(), prefix + std::to_wstring(i)), models.end())
                << KWideToUtf8(prefix + std::to_wstring(i));
}
