// The installer end to end from a site built by the update-site tool: the product's update check,
// the merge into the install configuration, the software installer's verified downloads and setups.
#include "KInstallerTestHelpers.h"
#include "KFormat.h"
#include "KSiteToolRun.h"
#include <gtest/gtest.h>

TEST(KSiteTool, TheInstallerInstallsFromABuiltSiteAndRefusesAChangedPackage)
{
    // The packages go to the shared download folder, which tests holding the update settings move
    // aside and remove.
    ktest::UpdateSettingsGuard settings;
    ktest::SiteFolders site;
    ktest::TempDir installs;
    const std::wstring tag = L"KSite" + std::to_wstring(GetCurrentProcessId()) + L"_";
    const std::wstring ids[] = {tag + L"One", tag + L"Two"};
    CreateDirectoryW((site.packages / L"setups").c_str(), nullptr);
    ASSERT_TRUE(
        CopyFileW(ktest::SetupFixture().c_str(), (site.packages / L"setups\\one.exe").c_str(), FALSE));
    ASSERT_TRUE(
        CopyFileW(ktest::SetupFixture().c_str(), (site.packages / L"setups\\two.exe").c_str(), FALSE));
    std::wstring programs;
    for (const std::wstring& id : ids)
    {
        const std::wstring file = id == ids[0] ? L"one.exe" : L"two.exe";
        const std::wstring args = ktest::XmlQuote(L"0 0 \"" + (installs / id) + L"\"");
        programs += L"<program id=\"" + id + L"\" name=\"" + id +
                    L"\"><version-info version=\"1.0\"/>"
                    L"<setup-prog lang=\"en-uk\" path=\"setups\\" +
                    file + L"\" type=\"exe\" arg-silent=\"" + args + L"\" arg=\"" + args + L"\"/></program>";
    }
    site.WriteTemplate(KWideToUtf8(L"<setupconfig><programs>" + programs + L"</programs></setupconfig>"));
    const ktest::ToolRun run = ktest::RunSiteTool(site.Args(L" --serial 1"));
    ASSERT_EQ(run.code, 0u) << run.output;
    // Changed on the site after it was built: same size, one byte different.
    const std::wstring published = site.Published(L"two.exe");
    std::string two = ktest::ReadBytes(published);
    ASSERT_FALSE(two.empty()) << KWideToUtf8(published);
    two[two.size() - 1] ^= 0x5a;
    ktest::WriteBytes(published, two);

    ktest::ServedSite served(site.out.Path());
    const std::wstring text = served.Check();
    ASSERT_FALSE(text.empty()) << "the product refused the site's configuration";
    CKInstallConfig config;
    served.Load(config, text);

    std::vector<std::unique_ptr<CKInstallStatus>> records;
    ktest::TestInstaller installer;
    for (const std::wstring& id : ids)
    {
        CKProgramConfig* program = config.GetLatestProgramConfigByID(id);
        ASSERT_TRUE(program);
        records.push_back(std::make_unique<CKInstallStatus>());
        records.back()->AttachProgramConfig(program);
        ASSERT_TRUE(installer.AddProgramConfig(program));
    }
    installer.Start(true, false);
    EXPECT_TRUE(installer.WaitFinished()) << installer.Log();
    EXPECT_GE(installer.At(L"download-finished 0 0"), 0) << installer.Log();
    EXPECT_GE(installer.At(L"install-finished 0 ok"), 0) << installer.Log();
    EXPECT_TRUE(CKFileUtilities::FileExists(ktest::Marker(installs / ids[0])));
    // The changed package fails its checksum and its setup never runs.
    EXPECT_GE(installer.At(L"download-finished 1 2"), 0) << installer.Log();
    EXPECT_LT(installer.At(L"install-started 1"), 0) << installer.Log();
    EXPECT_FALSE(CKFileUtilities::FileExists(ktest::Marker(installs / ids[1])));
    installer.Clear();
    for (const std::wstring& id : ids)
        ktest::RemoveTreeRaw(
            CKFileUtilities::ConcatPathname(CKHttpFileDownload::GetDefaultTargetFolder(), id));
}
