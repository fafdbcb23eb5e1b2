/*
 * Checks how a program configuration finds out which version is installed, using real registry
 * values, files and installer packages. A registry value is asked first; a file or the products
 * sharing an upgrade code count when that value is missing. The answer is worked out at every
 * call, so the tests change the machine's state and ask the same object again. The comparisons
 * with the setup's own version build on it. The last test covers the path for starting the
 * program, which comes from an installer component or else from the registry.
 */
#include "KConfigTestHelpers.h"
#include "KProgramConfig.h"
#include "KTestMsi.h"
#include "KTestFixtures.h"
#include <gtest/gtest.h>

namespace
{
// The codes of the packages built in CMakeLists.txt for these tests.
const wchar_t kDetectUpgrade[] = L"{FC041789-274D-473F-A8E3-B42F23617EF7}";
// Both products carry the upgrade code above and can be installed side by side, so a search by
// that code finds two.
const wchar_t kDetectOld[] = L"{CEFC23BA-3031-42FF-8B2D-F306BA2FF25C}";
const wchar_t kDetectNew[] = L"{7CFD62BC-EA8E-4BF9-868E-E583CE2FF2C4}";
const wchar_t kRunPathProduct[] = L"{AA50A73E-0FC6-4B47-A0C4-DD1E7129EC8C}";
const wchar_t kRunPathComponent[] = L"{39E28299-06CE-49AE-80A4-2BDBE3BEDAFF}";

std::wstring VersionFixture()
{
    return KTEST_BUILT("tests/config/VersionFixture.exe");
}

// A program whose "version-info" carries the given attributes.
std::unique_ptr<CKProgramConfig> Program(const std::wstring& versionInfo, const std::wstring& more = L"")
{
    // Both texts go into the XML as they are: attributes first, then child elements. Values must
    // not contain characters that XML reserves, such as quotes or ampersands.
    return ktest::ProgramFromText(
        KFormat(L"<c><programs><program id=\"p\"><version-info %s/>%s</program></programs></c>",
                versionInfo.c_str(), more.c_str()),
        L"p");
}

// The space at the end lets several attributes be joined with a plus.
std::wstring Attr(const wchar_t* name, const std::wstring& value)
{
    return KFormat(L"%s=\"%s\" ", name, value.c_str());
}
} // namespace

TEST(InstalledVersion, RegistryValueComesFirst)
{
    ktest::TestRegistryKey reg;
    reg.Set(L"Version", L"2.1.0");
    // Both sources exist and differ, so the result shows which one answered.
    auto p = Program(Attr(L"version-check-reg", reg.Value(L"Version")) + Attr(L"filename", VersionFixture()));
    EXPECT_EQ(p->GetInstalledVersionNumber(), L"2.1.0");

    // Nothing is cached: a changed value is seen at once, a removed one lets the file answer.
    reg.Set(L"Version", L"2.2");
    EXPECT_EQ(p->GetInstalledVersionNumber(), L"2.2");
    CKRegistry::Delete(reg.Path(), std::wstring(L"Version"));
    EXPECT_EQ(p->GetInstalledVersionNumber(), L"1.2.3.4");
}

TEST(InstalledVersion, FileNamedThroughEnvironment)
{
    const std::wstring exe = VersionFixture();
    // The folder is the fixture's path up to its last backslash. The variable and the file name
    // below put the same path together again.
    ktest::ScopedEnvironment folder(L"KTEST_FIXTURE_FOLDER", exe.substr(0, exe.rfind(L'\\')));
    ktest::TestRegistryKey reg;
    // The value "Missing" is not written, so the search has to go on to the file.
    auto p = Program(Attr(L"version-check-reg", reg.Value(L"Missing")) +
                     Attr(L"filename", L"%KTEST_FIXTURE_FOLDER%\\VersionFixture.exe"));
    EXPECT_EQ(p->GetInstalledVersionNumber(), L"1.2.3.4");
    EXPECT_TRUE(p->IsAnyVerInstalled());

    auto missing = Program(Attr(L"filename", L"%KTEST_FIXTURE_FOLDER%\\NoSuchFile.exe"));
    EXPECT_EQ(missing->GetInstalledVersionNumber(), L"");
}

TEST(InstalledVersion, FileInFolderFromRegistry)
{
    const std::wstring exe = VersionFixture();
    const std::wstring folder = exe.substr(0, exe.rfind(L'\\'));
    ktest::TestRegistryKey reg;
    reg.Set(L"InstallDir", folder);
    reg.Set(L"ExePath", exe);                       // a file in the folder rather than the folder
    reg.Set(L"JavaStyle", L"/C:///Program /Files"); // not where the file is
    struct Case
    {
        const wchar_t* value;
        const wchar_t* version;
    } cases[] = {
        {L"InstallDir", L"1.2.3.4"},
        {L"ExePath", L"1.2.3.4"},
        {L"JavaStyle", L""},
        {L"Missing", L""}, // an empty folder gives no file path at all
    };
    for (const Case& c : cases)
    {
        // The file name has no folder, which must come from the registry. "InstallDir" holds the
        // folder itself; for "ExePath" the folder of the named file is taken.
        auto p = Program(Attr(L"ver-check-reg-dir", reg.Value(c.value)) +
                         Attr(L"filename", L"VersionFixture.exe"));
        EXPECT_EQ(p->GetInstalledVersionNumber(), c.version) << KWideToUtf8(c.value);
    }
}

TEST(InstalledVersion, FilePathFromRegistry)
{
    ktest::TestRegistryKey reg;
    reg.Set(L"File", VersionFixture());
    // This file exists but has no version. Such a file ends the search with an empty result, while
    // a missing registry value lets it go on to "filename".
    reg.Set(L"NoVersion", KTEST_BUILT("tests/config/NoVersionFixture.exe"));
    EXPECT_EQ(Program(Attr(L"version-check-file", reg.Value(L"File")))->GetInstalledVersionNumber(),
              L"1.2.3.4");
    // "version-check-file" wins over "filename".
    EXPECT_EQ(
        Program(Attr(L"version-check-file", reg.Value(L"NoVersion")) + Attr(L"filename", VersionFixture()))
            ->GetInstalledVersionNumber(),
        L"");
    // A file without a version resource is logged and counts as no version.
    EXPECT_EQ(Program(Attr(L"version-check-file", reg.Value(L"NoVersion")))->GetInstalledVersionNumber(),
              L"");
    // A missing value lets "filename" answer.
    EXPECT_EQ(
        Program(Attr(L"version-check-file", reg.Value(L"Missing")) + Attr(L"filename", VersionFixture()))
            ->GetInstalledVersionNumber(),
        L"1.2.3.4");
}

TEST(InstalledVersion, HighestRelatedInstallerProduct)
{
    ktest::TestRegistryKey reg;
    auto p = Program(Attr(L"version-check-reg", reg.Value(L"Missing")) +
                     Attr(L"upgrade-code", kDetectUpgrade) + Attr(L"version", L"3.0.5"));
    EXPECT_EQ(p->GetInstalledVersionNumber(), L"");
    EXPECT_TRUE(p->GetInstalledProductCodes().empty());

    // Declared before the products, so it is destroyed after them.
    ktest::TempDir dir;
    ktest::InstalledMsi older(ktest::Package(L"config", L"DetectOld.msi"), kDetectOld, dir / L"old");
    ASSERT_EQ(older.InstallExitCode(), 0u);
    // 3.0.1 is below the setup's 3.0.5, so the program counts as older.
    EXPECT_EQ(p->GetInstalledVersionNumber(), L"3.0.1");
    EXPECT_TRUE(p->IsOlderInstalled());
    ktest::InstalledMsi newer(ktest::Package(L"config", L"DetectNew.msi"), kDetectNew, dir / L"new");
    ASSERT_EQ(newer.InstallExitCode(), 0u);
    // Both products are installed now and the higher version counts: 3.1 is above 3.0.1. Measured
    // against 3.0.5, the program changes from older to newer.
    EXPECT_EQ(p->GetInstalledVersionNumber(), L"3.1");
    EXPECT_EQ(p->GetInstalledProductCodes().size(), 2u);
    EXPECT_TRUE(p->IsNewerInstalled());
    EXPECT_FALSE(p->IsOlderInstalled());

    // An earlier source that answers hides the installer's products.
    reg.Set(L"Missing", L"9.9");
    EXPECT_EQ(p->GetInstalledVersionNumber(), L"9.9");

    // Wine forgets the upgrade code of all products once one of them is removed; only the state
    // after removing both is checked.
    EXPECT_EQ(newer.Remove(), 0u);
    EXPECT_EQ(older.Remove(), 0u);
    // With the value still there, 9.9 would answer and hide whether the products are really gone.
    CKRegistry::Delete(reg.Path(), std::wstring(L"Missing"));
    EXPECT_EQ(p->GetInstalledVersionNumber(), L"");
}

TEST(InstalledVersion, Comparisons)
{
    ktest::TestRegistryKey reg;
    struct Case
    {
        const wchar_t* setup;
        const wchar_t* installed;
        // Missing parts count as zero, so 2.0 equals 2.0.0 while 2.0.1 is newer. "sameOrNewer" is
        // not the opposite of "older": when either version is missing, both are false.
        bool any, older, newer, sameOrNewer;
    } cases[] = {
        {L"2.0", L"2.0.0", true, false, false, true},
        {L"2.0", L"1.9.9", true, true, false, false},
        {L"2.0", L"2.0.1", true, false, true, true},
        {L"", L"1.0", true, false, false, false}, // no setup version: nothing to compare
        {L"2.0", L"", false, false, false, false},
    };
    for (const Case& c : cases)
    {
        // All rows share one registry key. The value of the row before has to be removed, or it
        // would answer for a row with nothing installed.
        if (*c.installed)
            reg.Set(L"Version", c.installed);
        else
            CKRegistry::Delete(reg.Path(), std::wstring(L"Version"));
        auto p = Program(Attr(L"version-check-reg", reg.Value(L"Version")) + Attr(L"version", c.setup),
                         L"<setup-prog ticks=\"30\"/>");
        const std::string label = KWideToUtf8(std::wstring(c.setup) + L" / " + c.installed);
        EXPECT_EQ(p->IsAnyVerInstalled(), c.any) << label;
        EXPECT_EQ(p->IsOlderInstalled(), c.older) << label;
        EXPECT_EQ(p->IsNewerInstalled(), c.newer) << label;
        EXPECT_EQ(p->IsSameOrNewerInstalled(), c.sameOrNewer) << label;
        // Replacing an older version takes twice as long.
        EXPECT_EQ(p->GetSetupProgTickCount(), c.older ? 60 : 30) << label;
    }
}

TEST(InstalledVersion, RunPathFromComponentOrRegistry)
{
    ktest::TempDir dir;
    const std::wstring installDir = dir / L"Run Path";
    auto byComponent = Program(L"", KFormat(L"<run msi-component=\"%s\"/>", kRunPathComponent));
    EXPECT_EQ(byComponent->GetProgramRunPath(), L"");
    {
        // The product is installed for this block alone. The last check of the test needs the
        // component to be gone again.
        ktest::InstalledMsi product(ktest::Package(L"config", L"RunPath.msi"), kRunPathProduct, installDir);
        ASSERT_EQ(product.InstallExitCode(), 0u);
        // Windows paths do not depend on case, so the comparison ignores it.
        EXPECT_EQ(
            _wcsicmp(byComponent->GetProgramRunPath().c_str(), (installDir + L"\\bin\\start me.exe").c_str()),
            0)
            << KWideToUtf8(byComponent->GetProgramRunPath());
    }

    // A registry value in Java's escaping, with environment references; a folder opens in Explorer.
    ktest::TestRegistryKey reg;
    ktest::ScopedEnvironment env(L"KTEST_RUN_DIR", dir.Path());
    reg.Set(L"Folder", L"%/K/T/E/S/T_/R/U/N_/D/I/R%");
    reg.Set(L"File", L"/C://app.exe");
    // The folder is quoted as an argument of Explorer, while the path of a file is returned
    // without quotes.
    EXPECT_EQ(
        Program(L"", KFormat(L"<run registry=\"%s\"/>", reg.Value(L"Folder").c_str()))->GetProgramRunPath(),
        L"explorer \"" + dir.Path() + L"\"");
    EXPECT_EQ(
        Program(L"", KFormat(L"<run registry=\"%s\"/>", reg.Value(L"File").c_str()))->GetProgramRunPath(),
        L"C:\\app.exe");
    // The component comes first; when it is not installed the registry answers.
    EXPECT_EQ(Program(L"", KFormat(L"<run msi-component=\"%s\" registry=\"%s\"/>", kRunPathComponent,
                                   reg.Value(L"File").c_str()))
                  ->GetProgramRunPath(),
              L"C:\\app.exe");
}
