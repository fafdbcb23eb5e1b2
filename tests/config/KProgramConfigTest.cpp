/*
 * Checks how a program entry of the configuration XML turns into answers about packages, versions,
 * paths and dependencies. The tests build a CKProgramConfig from a fixture file or from XML text,
 * give it a language and sometimes an origin and base address, and compare what its getters
 * return. Rules with several inputs are laid out as tables whose rows each get a fresh object, so
 * no setting carries over between them. Some results depend on the machine: its architecture,
 * registry, folders, environment and current directory. Tests that alter the last two set them up
 * themselves.
 */
#include "KConfigTestHelpers.h"
#include "KProgramConfig.h"
#include <gtest/gtest.h>
#include <shlobj.h>

namespace
{
const WORD kX86 = PROCESSOR_ARCHITECTURE_INTEL;
const WORD kX64 = PROCESSOR_ARCHITECTURE_AMD64;

std::wstring ChosenPath(const CKProgramConfig& program, WORD architecture)
{
    const XmlNode* node = program.GetSetupProgNode(architecture);
    return node ? node->GetAttributeValue(L"path").value_or(L"?") : L"(none)";
}

using Ids = std::vector<std::wstring>;
} // namespace

TEST(CKProgramConfig, PackageChoiceByLanguageAndArchitecture)
{
    struct Case
    {
        const wchar_t* id;
        // A language without a package still gets one if the program has any: fi ends at en.msi,
        // and de in other-languages ends at it.msi, the language that program lists first. A null
        // node is left for the program without packages.
        const wchar_t* language;
        WORD architecture;
        const wchar_t* path;
        // This is about the package for the given language and system, not the program as a whole:
        // x86-first has an x64 package for de, yet the answer for en-uk on x64 is false.
        bool x64Available;
    } cases[] = {
        {L"x86-first", L"de", kX64, L"de-x64.msi", true},
        {L"x86-first", L"de", kX86, L"de-x86.msi", false},
        {L"x86-first", L"DE", kX64, L"de-x64.msi", true}, // language predicates ignore case
        {L"x86-first", L"en-uk", kX64, L"en.msi", false},
        {L"x86-first", L"fi", kX64, L"en.msi", false},
        {L"x64-first", L"de", kX86, L"de-x64.msi", false}, // listed first, so a 32-bit system gets it too
        {L"x64-first", L"de", kX64, L"de-x64.msi", true},
        {L"other-languages", L"de", kX64, L"it.msi", false},
        {L"other-languages", L"fr-fr", kX86, L"fr.msi", false},
        {L"no-packages", L"de", kX64, L"(none)", false},
    };
    for (const Case& c : cases)
    {
        auto program = ktest::ProgramFromFixture("packages.xml", c.id, c.language);
        EXPECT_EQ(ChosenPath(*program, c.architecture), c.path) << KWideToUtf8(c.id) << " " << c.architecture;
        EXPECT_EQ(program->IsX64PackageAvailable(c.architecture), c.x64Available) << KWideToUtf8(c.id);
    }
}

TEST(CKProgramConfig, SetupLanguageBeforeTextLanguage)
{
    auto program = ktest::ProgramFromFixture("packages.xml", L"other-languages", L"fr-fr");
    EXPECT_EQ(ChosenPath(*program, kX86), L"fr.msi");
    // The object has already chosen fr.msi once. The choice has to follow the languages set at the
    // time of each call, so a result kept from the first call would fail here.
    program->SetSetupLanguage(L"it");
    program->SetLanguage(L"de");
    EXPECT_EQ(ChosenPath(*program, kX86), L"it.msi");
    // An empty setup language falls back on the text language.
    program->SetSetupLanguage(L"");
    program->SetLanguage(L"fr-fr");
    EXPECT_EQ(ChosenPath(*program, kX86), L"fr.msi");
    // The list shows what the packages offer and is not narrowed by the languages set above.
    EXPECT_EQ(program->GetSetupProgLanguages(), (Ids{L"it", L"fr-fr"}));

    // This system (64-bit Wine) takes the x64 package when there is one.
    auto x64 = ktest::ProgramFromFixture("packages.xml", L"x86-first", L"de");
    EXPECT_EQ(x64->GetSetupProgPath(), L"de-x64.msi");
    EXPECT_TRUE(x64->IsX64PackageAvailable());
    // German has both an x86 and an x64 package in this program but is listed once.
    EXPECT_EQ(x64->GetSetupProgLanguages(), (Ids{L"en-uk", L"de"}));
}

TEST(CKProgramConfig, AttributesWhenGiven)
{
    auto p = ktest::ProgramFromFixture("attributes.xml", L"full");
    EXPECT_EQ(p->GetProgramID(), L"full");
    EXPECT_EQ(p->GetName(), L"Valdor Suite");
    EXPECT_EQ(p->GetCategory(), L"tools");
    EXPECT_EQ(p->GetVendor(), L"valdor");
    EXPECT_EQ(p->GetLangFromID(), L"leader");
    // The check state has three values in these tests: 0 when the attribute is absent, 1 for
    // "TRUE" and 2 for "Always".
    EXPECT_EQ(p->GetDefaultCheckState(), 2); // "Always"
    EXPECT_FALSE(p->GetDefaultUninstallState());
    EXPECT_TRUE(p->IsAutoRun());
    EXPECT_TRUE(p->IsHidden());
    EXPECT_TRUE(p->IsCustomInstallDisabled());
    EXPECT_TRUE(p->IsRebootForced());
    EXPECT_TRUE(p->IsNWARequired());
    EXPECT_EQ(p->GetMinOSVersionNumber(), L"5.1");
    EXPECT_EQ(p->GetMaxOSVersionNumber(), L"6.0");
    EXPECT_EQ(p->GetSupportedArchitecture(), L"x86");
    EXPECT_EQ(p->GetSetupVersionNumber(), L"2.5.1");
    EXPECT_EQ(p->GetSetupUpgradeCode(), L"{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(p->GetSetupProgPath(), L"suite.msi");
    EXPECT_EQ(p->GetSetupProgType(), L"msi");
    EXPECT_EQ(p->GetSha1Checksum(), L"0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(p->GetFileSize(), 123456789012LL); // beyond 32 bits
    EXPECT_EQ(p->GetInstalledSize(), 4096);
    EXPECT_EQ(p->GetSetupProgArgSilent(), L"/qn");
    EXPECT_EQ(p->GetSetupProgArgInteractive(), L"/qb");
    EXPECT_TRUE(p->IsSilentForcedVisible());   // silent="FALSE"
    EXPECT_EQ(p->GetSetupProgTickCount(), 30); // nothing installed
    EXPECT_EQ(p->GetResourceText(L"name", L"de", false), L"Paket");
    // The last argument allows a text in another language to stand in. The description has no
    // German text, so false gives an empty string and true gives "Everything". A resource that
    // does not exist stays empty even with true.
    EXPECT_EQ(p->GetResourceText(L"desc", L"de", false), L"");
    EXPECT_EQ(p->GetResourceText(L"desc", L"de", true), L"Everything");
    EXPECT_EQ(p->GetResourceText(L"none", L"en-uk", true), L"");
    EXPECT_EQ(p->GetSupportedMCs(), (Ids{L"RM-1", L"RM-2"}));
    // A wrong count has to stop the test, because the lines below index the list.
    ASSERT_EQ(p->GetConflicts().size(), 2u);
    EXPECT_EQ(p->GetConflicts()[0].id, L"old-suite");
    EXPECT_EQ(p->GetConflicts()[0].minVersion, L"1.0");
    EXPECT_EQ(p->GetConflicts()[0].maxVersion, L"2.0");
    EXPECT_EQ(p->GetConflicts()[1].id, L"any-suite");
    // A conflict without version limits reports empty strings for both, which is how callers
    // recognise it.
    EXPECT_EQ(p->GetConflicts()[1].minVersion, L"");
    EXPECT_EQ(p->GetConflicts()[1].maxVersion, L"");
}

TEST(CKProgramConfig, DefaultsWhenAbsent)
{
    for (const wchar_t* id : {L"empty", L"hidden-yes"})
    {
        auto p = ktest::ProgramFromFixture("attributes.xml", id);
        // Both entries share these expectations except in two places, where this flag picks the
        // value: the check state is 1 instead of 0, and the file size 0 instead of -1.
        const bool yes = std::wstring(id) == L"hidden-yes";
        EXPECT_EQ(p->GetDefaultCheckState(), yes ? 1 : 0); // "TRUE"
        EXPECT_TRUE(p->GetDefaultUninstallState());        // absent or empty
        EXPECT_FALSE(p->IsHidden());                       // "yes" is not "true"
        EXPECT_FALSE(p->IsAutoRun());
        EXPECT_FALSE(p->IsCustomInstallDisabled());
        EXPECT_FALSE(p->IsRebootForced());
        EXPECT_FALSE(p->IsNWARequired());
        EXPECT_FALSE(p->IsCDInstallDisabled());
        EXPECT_FALSE(p->IsSilentForcedVisible());
        EXPECT_EQ(p->GetName(), L"");
        EXPECT_EQ(p->GetSetupVersionNumber(), L"");
        EXPECT_EQ(p->GetSetupProgPath(), L"");
        EXPECT_EQ(p->GetFileSize(), yes ? 0 : -1); // present but not numeric reads as 0
        // A missing installed size reads as 0, not as the -1 used for the file size, so callers
        // cannot tell it from a real zero.
        EXPECT_EQ(p->GetInstalledSize(), 0);
        EXPECT_EQ(p->GetSetupProgTickCount(), 0);
        EXPECT_EQ(p->GetDependencies(2, L"de", L"x86"), Ids{});
        EXPECT_TRUE(p->GetConflicts().empty());
        EXPECT_EQ(p->GetSupportedMCs(), Ids{});
        EXPECT_EQ(p->GetDependenciesNode(), nullptr);
        EXPECT_EQ(p->GetProgramRunPath(), L"");
        EXPECT_EQ(p->GetInstalledVersionNumber(), L"");
        EXPECT_FALSE(p->IsAnyVerInstalled());
        // The marker text shows that a failed lookup leaves the caller's string alone.
        std::wstring path = L"untouched";
        EXPECT_FALSE(p->GetResourceImagePath(L"icon", path));
        EXPECT_EQ(path, L"untouched");
    }
}

TEST(CKProgramConfig, DependenciesByKindLanguageAndArchitecture)
{
    auto p = ktest::ProgramFromFixture("attributes.xml", L"full");
    // Kinds 0 and 1 select separate groups, and 2 returns both plus "odd", which neither of them
    // reports. An undefined kind such as 3 gives an empty list. Entries keep the same order
    // throughout, and "driver" appears for both languages and architectures.
    EXPECT_EQ(p->GetDependencies(0, L"de", L"x86"), (Ids{L"driver", L"german-x86"}));
    // Language and architecture are matched without regard to case.
    EXPECT_EQ(p->GetDependencies(0, L"EN-UK", L"X64"), (Ids{L"driver", L"english-help", L"x64-driver"}));
    EXPECT_EQ(p->GetDependencies(1, L"de", L"x86"), (Ids{L"extra"}));
    EXPECT_EQ(p->GetDependencies(2, L"de", L"x86"), (Ids{L"driver", L"german-x86", L"extra", L"odd"}));
    EXPECT_EQ(p->GetDependencies(3, L"de", L"x86"), Ids{});
}

TEST(CKProgramConfig, WebPaths)
{
    const std::wstring base = L"http://downloads.example.com/files/";
    struct Case
    {
        const wchar_t* id;
        ProgramOrigin origin;
        // For a web origin, a relative path is joined to the base address, with the port written
        // out and the blank as %20. The same path from media keeps backslashes and its blank. An
        // absolute address gains neither port nor escapes, even with its scheme in capitals. An
        // empty path stays empty instead of turning into the bare base address.
        const wchar_t* path;
    } cases[] = {
        {L"relative", Web, L"http://downloads.example.com:80/files/pkg/sub%20dir/setup.msi"},
        {L"relative", Media, L"pkg\\sub dir\\setup.msi"},
        {L"upper-scheme", Web, L"HTTP://Mirror.example.com/a b.msi"},
        {L"empty-path", Web, L""},
    };
    for (const Case& c : cases)
    {
        auto p = ktest::ProgramFromFixture("web-paths.xml", c.id, L"en-uk", c.origin, base);
        EXPECT_EQ(p->GetSetupProgPath(), c.path) << KWideToUtf8(c.id);
    }
}

TEST(CKProgramConfig, DataFilePaths)
{
    ktest::TempDir dir;
    ktest::WriteBytes(dir / L"icon.png", "png");
    CreateDirectoryW((dir / L"Resources").c_str(), nullptr);
    ktest::WriteBytes(dir / L"Resources\\only-here.png", "png");
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    // The lookup uses relative names, so the temporary folder has to be the current directory for
    // the files above to be found.
    ASSERT_TRUE(SetCurrentDirectoryW(dir.Path().c_str()));

    XmlNode node(L"program");
    CKProgramConfig p(node, L"en-uk", Web, L"http://host.example.com/base/");
    std::wstring out;
    // True means that a local file was found. The name is tried as given first and then under
    // Resources, and the result stays relative.
    EXPECT_TRUE(p.ConvertDataFilePath(L"icon.png", out));
    EXPECT_EQ(out, L"icon.png");
    EXPECT_TRUE(p.ConvertDataFilePath(L"only-here.png", out));
    EXPECT_EQ(out, L"Resources\\only-here.png");
    // False does not mean that the output is unset: with no local file, it receives the web
    // address to fetch from. An empty name is the case where the output is left as it was.
    EXPECT_FALSE(p.ConvertDataFilePath(L"icons\\web icon.png", out));
    EXPECT_EQ(out, L"http://host.example.com:80/base/icons/web%20icon.png");
    out = L"kept";
    EXPECT_FALSE(p.ConvertDataFilePath(L"", out));
    EXPECT_EQ(out, L"kept");

    // The current directory belongs to the whole process, so later tests would otherwise run in
    // the temporary folder, and Windows does not remove a directory while it is current. Failed
    // EXPECT checks do not leave the function, so this line is still reached.
    SetCurrentDirectoryW(previous);
}

// A slash before a capital stands for that capital and a double slash for one backslash. In the
// first case "/C" gives C, "//" a backslash, "/P" P, "/F" F, and the three slashes before X a
// backslash and X. In the second, five slashes before V make two backslashes and V.
TEST(CKProgramConfig, ConvertJavaPath)
{
    struct Case
    {
        const wchar_t* stored;
        const wchar_t* path;
    } cases[] = {
        {L"/C:///Program /Files///X", L"C:\\Program Files\\X"},
        {L"/C://///Valdor//app.exe", L"C:\\\\Valdor\\app.exe"},
        {L"plain text", L"plain text"},
        {L"a/b", L"a/b"}, // a single slash before a small letter stays
        {L"/", L"/"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKProgramConfig::ConvertJavaPath(c.stored), c.path) << KWideToUtf8(c.stored);
}

TEST(CKProgramConfig, RegistryKeyAndValue)
{
    // The split is at the last backslash. A path ending in one therefore has an empty value name,
    // which in the registry means the key's default value.
    struct Case
    {
        const wchar_t* full;
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {
        {L"HKEY_LOCAL_MACHINE\\Software\\Valdor\\Path", L"HKEY_LOCAL_MACHINE\\Software\\Valdor", L"Path"},
        {L"HKEY_LOCAL_MACHINE\\Software\\", L"HKEY_LOCAL_MACHINE\\Software", L""},
        {L"HKEY_CURRENT_USER\\", L"HKEY_CURRENT_USER", L""},
        {L"no backslash", L"", L""},
    };
    for (const Case& c : cases)
    {
        // Both outputs start non-empty so that a path without a backslash is seen to clear them,
        // not merely to leave them alone.
        std::wstring key = L"x", value = L"x";
        CKProgramConfig::GetRegistryKeyAndValue(c.full, key, value);
        EXPECT_EQ(key, c.key) << KWideToUtf8(c.full);
        EXPECT_EQ(value, c.value) << KWideToUtf8(c.full);
    }
    // Paths the registry cannot open find nothing instead of failing.
    EXPECT_EQ(CKProgramConfig::GetRegistryValueWithJavaPathConv(L"HKLM\\Software\\X", false), L"");
    EXPECT_EQ(CKProgramConfig::GetRegistryValueWithJavaPathConv(L"Value", false), L"");
}

TEST(CKProgramConfig, CDInstallDisabled)
{
    struct Case
    {
        // Either attribute is enough to disable the installation: in the last case the first says
        // false, but version 2 is below 3. Missing fields count as zero, so 2.0.0 equals 2.0 and
        // is still covered, while 2.0.1 is not. An empty version or an empty limit disables
        // nothing.
        const wchar_t* attributes;
        const wchar_t* version;
        bool disabled;
    } cases[] = {
        {L"disable-cd-install=\"TRUE\"", L"1.0", true},
        {L"disable-cd-install=\"no\"", L"1.0", false},
        {L"mandatory-update-for=\"2.0\"", L"2.0.0", true}, // equal counts
        {L"mandatory-update-for=\"2.0\"", L"1.9", true},
        {L"mandatory-update-for=\"2.0\"", L"2.0.1", false},
        {L"mandatory-update-for=\"2.0\"", L"", false},
        {L"mandatory-update-for=\"\"", L"1.0", false},
        {L"disable-cd-install=\"false\" mandatory-update-for=\"3\"", L"2", true},
    };
    for (const Case& c : cases)
    {
        // The attributes are pasted in as raw text, so each case has to supply well-formed XML
        // with its own quotes.
        const std::wstring xml = KFormat(L"<c><programs><program id=\"p\" %s><version-info version=\"%s\"/>"
                                         L"</program></programs></c>",
                                         c.attributes, c.version);
        EXPECT_EQ(ktest::ProgramFromText(xml, L"p")->IsCDInstallDisabled(), c.disabled) << KWideToUtf8(xml);
    }
}

TEST(CKProgramConfig, SupportedByWindowsVersion)
{
    struct Case
    {
        const wchar_t* attributes;
        const wchar_t* system;
        // Version range and architecture must both fit: 5.1.2600 lies between 5.1 and 6.0 but is
        // refused on x86 when the entry asks for x64. An entry for x86 does not cover an x64
        // system, and one without the attribute accepts even an architecture that has no name
        // here.
        WORD architecture;
        bool supported;
    } cases[] = {
        {L"min-win-ver=\"5.1\" max-win-ver=\"6.0\"", L"6.0.6000", kX86, false}, // the maximum is exclusive
        {L"min-win-ver=\"5.1\" max-win-ver=\"6.0\"", L"5.1.2600", kX86, true},
        {L"min-win-ver=\"5.1\" max-win-ver=\"6.0\"", L"5.0.2195", kX86, false},
        {L"min-win-ver=\"5.1\" max-win-ver=\"6.0\" arch=\"x64\"", L"5.1.2600", kX86, false},
        {L"min-win-ver=\"5.1\" max-win-ver=\"6.0\" arch=\"X64\"", L"5.1.2600", kX64, true},
        {L"arch=\"x86\"", L"6.1.7601", kX86, true},
        {L"arch=\"x86\"", L"6.1.7601", kX64, false},
        {L"arch=\"x86\"", L"6.1.7601", 12, false}, // ARM64 matches nothing
        {L"", L"6.1.7601", 12, true},
    };
    for (const Case& c : cases)
    {
        const std::wstring xml = KFormat(L"<c><programs><program id=\"p\" %s/></programs></c>", c.attributes);
        EXPECT_EQ(ktest::ProgramFromText(xml, L"p")->IsSupportedByWinVer(c.system, c.architecture),
                  c.supported)
            << KWideToUtf8(xml) << " " << KWideToUtf8(c.system);
    }
}

TEST(CKProgramConfig, DesiredInstallDrive)
{
    // The x64 cases start from the folder in this variable. Fixing its value makes the expected
    // paths the same on every machine.
    ktest::ScopedEnvironment programW6432(L"ProgramW6432", L"C:\\Program Files");
    struct Case
    {
        const wchar_t* xml;
        // The drive letter of the program-files folder is replaced and a subfolder added: instpath
        // if given, otherwise the name, otherwise the program's id. With D, "C:\Program Files" and
        // the name Suite become "D:\Program Files\Suite".
        const wchar_t* path;
    } cases[] = {
        {L"<program id=\"p\" arch=\"x64\" name=\"Suite\" instpath=\"Valdor\\Suite\"/>",
         L"D:\\Program Files\\Valdor\\Suite"},
        {L"<program id=\"p\" arch=\"X64\" name=\"Suite\"/>", L"D:\\Program Files\\Suite"},
        {L"<program id=\"p\" arch=\"x64\"/>", L"D:\\Program Files\\p"},
        // An x64 package for the language counts like arch="x64".
        {L"<program id=\"p\" name=\"Suite\"><setup-prog lang=\"en-uk\" arch=\"x64\"/></program>",
         L"D:\\Program Files\\Suite"},
    };
    for (const Case& c : cases)
    {
        auto p = ktest::ProgramFromText(KFormat(L"<c><programs>%s</programs></c>", c.xml), L"p");
        // No install path exists until a drive is chosen, so the path below comes from the setter.
        EXPECT_EQ(p->GetInstallPath(), L"");
        p->SetDesiredInstallDrive(L'D');
        EXPECT_EQ(p->GetInstallPath(), c.path) << KWideToUtf8(c.xml);
    }

    // Without an x64 package the program-files folder of a 32-bit program is the start.
    auto plain =
        ktest::ProgramFromText(L"<c><programs><program id=\"p\" name=\"Plain\"/></programs></c>", L"p");
    plain->SetDesiredInstallDrive(L'E');
    wchar_t programFiles[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, programFiles), S_OK);
    std::wstring expected = std::wstring(programFiles) + L"\\Plain";
    // The character before the colon is the drive letter. In a path starting with "C:" the colon
    // is at index 1, so index 0 becomes E.
    expected[expected.find(L':') - 1] = L'E';
    EXPECT_EQ(plain->GetInstallPath(), expected);
}

TEST(CKProgramConfig, CopyKeepsAllButInstallPathAndStatus)
{
    auto p = ktest::ProgramFromFixture("attributes.xml", L"full", L"de", Web, L"http://base.example.com/");
    p->SetSetupLanguage(L"en-uk");
    // This gives the source a non-empty install path. Without it, the empty path of the copy would
    // prove nothing.
    p->SetDesiredInstallDrive(L'D');
    p->SetInstallPathPassed(true);
    // The pointer serves as a non-null marker and does not point to a real status object, so
    // nothing may follow it while this test runs.
    p->SetInstallStatus(reinterpret_cast<CKInstallStatus*>(p.get()));
    p->SetArgPatterns({{L"[LANG]", L"de"}});

    CKProgramConfig copy(*p);
    EXPECT_EQ(copy.GetProgramID(), L"full");
    EXPECT_EQ(copy.GetLanguage(), L"de");
    EXPECT_EQ(copy.GetSetupLanguage(), L"en-uk");
    EXPECT_EQ(copy.GetProgramOrigin(), Web);
    EXPECT_EQ(copy.GetBaseURL(), L"http://base.example.com/");
    EXPECT_TRUE(copy.IsInstallPathPassed());
    EXPECT_EQ(copy.GetInstallPath(), L"");
    EXPECT_EQ(copy.GetInstallStatus(), nullptr);
    // The pointer is dereferenced below, so a null has to end the test here.
    ASSERT_NE(copy.GetArgPatterns(), nullptr);
    EXPECT_NE(copy.GetArgPatterns(), p->GetArgPatterns()); // a deep copy
    EXPECT_EQ(*copy.GetArgPatterns(), *p->GetArgPatterns());
    // The copy has a node of its own with the same XML, so the two objects do not share one tree.
    EXPECT_NE(&copy.GetNode(), &p->GetNode());
    EXPECT_EQ(copy.GetNode().GetXml(), p->GetNode().GetXml());
    // A program that was never given patterns returns null, not an empty collection, so callers
    // have to check before using it.
    EXPECT_EQ(ktest::ProgramFromFixture("attributes.xml", L"empty")->GetArgPatterns(), nullptr);
}

TEST(CKProgramConfig, ScrapbookRunsVisiblyWithoutDirectX9)
{
    // The entry says silent="true", unlike the "FALSE" of the full fixture program, so a forced
    // visible run can be put down to the name and the graphics check.
    auto p = ktest::ProgramFromText(
        L"<c><programs><program id=\"p\" name=\"VALDOR SCRAPBOOK\"><setup-prog silent=\"true\"/></program>"
        L"</programs></c>",
        L"p");
    // Which way it goes depends on this system's graphics; both answers must agree.
    EXPECT_EQ(p->IsSilentForcedVisible(), !CKProgramConfig::IsDirectX9BInstalled());
}
