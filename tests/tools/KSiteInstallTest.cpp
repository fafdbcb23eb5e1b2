// The installer end to end from a site built by the update-site tool: the product's update check,
// the merge into the install configuration, the software installer's verified downloads and setups.
#include "../engine/KInstallerTestHelpers.h"
#include "KHandle.h"
#include "KInstallConfig.h"
#include "KTestUpdateSettings.h"
#include "KWebUpdateConfig.h"
#include <gtest/gtest.h>

namespace
{
std::wstring Quote(const std::wstring& s)
{
    return L"\"" + s + L"\"";
}

DWORD RunTool(const std::wstring& args)
{
    std::wstring cmd = Quote(KTEST_BUILT("tools/KSiteTool.exe")) + L" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
        return DWORD(-1);
    KHandle process(pi.hProcess), thread(pi.hThread);
    WaitForSingleObject(process.get(), 120000);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(process.get(), &code);
    return code;
}

class TextReceiver : public CKWebUpdateConfigCallback
{
public:
    void OnConfigDownloaded(const std::wstring& xml) override
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_text = xml;
        m_done = true;
        m_changed.notify_all();
    }
    std::wstring Wait()
    {
        std::unique_lock<std::mutex> l(m_lock);
        m_changed.wait_for(l, std::chrono::seconds(60), [&] { return m_done; });
        return m_text;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_done = false;
    std::wstring m_text;
};
} // namespace

TEST(KSiteTool, TheInstallerInstallsFromABuiltSiteAndRefusesAChangedPackage)
{
    ktest::TempDir packages, out, work, installs;
    const std::wstring tag = L"KSite" + std::to_wstring(GetCurrentProcessId()) + L"_";
    const std::wstring ids[] = {tag + L"One", tag + L"Two"};
    CreateDirectoryW((packages / L"setups").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(ktest::SetupFixture().c_str(), (packages / L"setups\\one.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(ktest::SetupFixture().c_str(), (packages / L"setups\\two.exe").c_str(), FALSE));
    std::wstring programs;
    for (const std::wstring& id : ids)
    {
        const std::wstring file = id == ids[0] ? L"one.exe" : L"two.exe";
        const std::wstring args = ktest::XmlEscape(L"0 0 \"" + (installs / id) + L"\"");
        programs += L"<program id=\"" + id + L"\" name=\"" + id +
                    L"\"><version-info version=\"1.0\"/>"
                    L"<setup-prog lang=\"en-uk\" path=\"setups\\" +
                    file + L"\" type=\"exe\" arg-silent=\"" + args + L"\" arg=\"" + args + L"\"/></program>";
    }
    ktest::WriteBytes(work / L"template.xml",
                      KWideToUtf8(L"<setupconfig><programs>" + programs + L"</programs></setupconfig>"));
    ASSERT_EQ(RunTool(L"--template " + Quote(work / L"template.xml") + L" --packages " +
                      Quote(packages.Path()) + L" --key " + Quote(KTEST_BUILT("devkeys/update-signing.key")) +
                      L" --certificate " + Quote(KTEST_BUILT("devkeys/update-signing.cer")) + L" --out " +
                      Quote(out.Path())),
              0u);
    // Changed on the site after it was built: same size, one byte different.
    std::string two = ktest::ReadBytes(out / L"setups\\two.exe");
    two[two.size() - 1] ^= 0x5a;
    ktest::WriteBytes(out / L"setups\\two.exe", two);

    ktest::UpdateURLGuard serialGuard;
    ktest::HttpServer server(ktest::HttpServer::Options{out.Path()});
    const std::wstring configUrl = server.Url(L"/internetupdate.xml");
    CKWebUpdateConfig web(true, L"Valdor Cirrus Update Manager");
    TextReceiver received;
    web.StartConfigDownload(&received, configUrl);
    const std::wstring text = received.Wait();
    ASSERT_FALSE(text.empty()) << "the product refused the site's configuration";
    CKInstallConfig config;
    config.SetLanguage(L"en-uk");
    config.AddProgramConfigs(text, Web, true, CKFileUtilities::GetPathFromFilename(configUrl));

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
    EXPECT_TRUE(CKFileUtilities::FileExists(installs / ids[0] + L"\\installed.txt"));
    // The changed package fails its checksum and its setup never runs.
    EXPECT_GE(installer.At(L"download-finished 1 2"), 0) << installer.Log();
    EXPECT_LT(installer.At(L"install-started 1"), 0) << installer.Log();
    EXPECT_FALSE(CKFileUtilities::FileExists(installs / ids[1] + L"\\installed.txt"));
    installer.Clear();
    for (const std::wstring& id : ids)
        ktest::RemoveTreeRaw(
            CKFileUtilities::ConcatPathname(CKHttpFileDownload::GetDefaultTargetFolder(), id));
}
