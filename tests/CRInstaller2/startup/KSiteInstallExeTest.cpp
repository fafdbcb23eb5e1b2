// The program run unattended against an update site built by the operators' tool: what a
// deployment tool sees from outside.
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KStartupMedia.h"
#include "KTestHttpServer.h"
#include "KTestProxyServer.h"
#include "KTestProxySettings.h"
#include "KTestUpdateSettings.h"
#include "KToolBuiltSite.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// A site built by the operators' tool that offers one web program, whose setup writes
// installed.txt into the given folder.
void BuildSite(ktest::ToolBuiltSite& site, const std::wstring& target)
{
    ktest::ToolBuiltSite::Program program;
    program.target = target;
    ASSERT_EQ(site.Build(program), 0u) << site.output;
}
} // namespace

TEST(StartupProgram, UnattendedRunInstallsAWebProgramFromAToolBuiltSite)
{
    ktest::UpdateSettingsGuard settings;
    ktest::UpdateURLGuard serial;
    ktest::DotnetGuard dotnet(true);
    ktest::TempDir installs;
    ktest::ToolBuiltSite site;
    const std::wstring target = installs / L"WebBackup";
    BuildSite(site, target);
    ASSERT_FALSE(HasFatalFailure());

    ktest::StartupMedia media(ktest::WebInstallerConfig());
    ktest::HttpServer server(ktest::HttpServer::Options{site.site.Path()});
    EXPECT_EQ(ktest::RunProgram(KTEST_BUILT("CRInstaller2/CRInstaller2.exe"), L"/q /url " + server.Url(L"/"),
                                media.Path(), 150000),
              0u);
    EXPECT_NE(GetFileAttributesW((target + L"\\installed.txt").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the web program's setup did not run";

    // The package changed on the site afterwards (same size): the run fails and never starts it.
    ktest::RemoveTreeRaw(target);
    ktest::RemoveTreeRaw(ktest::UpdateSettingsGuard::TempFolder()); // no good copy left from the first run
    const std::wstring published = site.site / CKFileUtilities::SetPathSeparator(site.PackagePath(), L'\\');
    std::string package = ktest::ReadBytes(published);
    ASSERT_FALSE(package.empty()) << "no package at " << KWideToUtf8(published);
    package[package.size() - 1] ^= 0x5a;
    ktest::WriteBytes(published, package);
    const DWORD code = ktest::RunProgram(KTEST_BUILT("CRInstaller2/CRInstaller2.exe"),
                                         L"/q /url " + server.Url(L"/"), media.Path(), 150000);
    EXPECT_NE(code, 0u);
    EXPECT_NE(code, 0xFFFFFFFF) << "the run did not end";
    EXPECT_EQ(GetFileAttributesW((target + L"\\installed.txt").c_str()), INVALID_FILE_ATTRIBUTES)
        << "a changed package was run";
}

// The same run for a user behind a proxy: the update configuration and the package come through it.
// Runs alone (tests/CRInstaller2/startup/CMakeLists.txt): the proxy settings are the user's.
TEST(ProxyStartupProgram, UnattendedRunInstallsAWebProgramThroughTheProxy)
{
    ktest::UpdateSettingsGuard settings;
    ktest::UpdateURLGuard serial;
    ktest::DotnetGuard dotnet(true);
    ktest::TempDir installs;
    ktest::ToolBuiltSite site;
    const std::wstring target = installs / L"WebBackup";
    BuildSite(site, target);
    ASSERT_FALSE(HasFatalFailure());

    ktest::ProxyServer proxy;
    ktest::ProxySettingsGuard::Settings proxySettings;
    proxySettings.proxy = proxy.Address();
    ktest::ProxySettingsGuard proxyGuard(proxySettings);
    ktest::StartupMedia media(ktest::WebInstallerConfig());
    ktest::HttpServer server(ktest::HttpServer::Options{site.site.Path()});
    // The proxy is sent the server's full address only when the server's name is not the proxy's.
    const std::wstring siteUrl = server.Url(L"/", L"localhost");
    EXPECT_EQ(ktest::RunProgram(KTEST_BUILT("CRInstaller2/CRInstaller2.exe"), L"/q /url " + siteUrl,
                                media.Path(), 150000),
              0u);
    EXPECT_NE(GetFileAttributesW((target + L"\\installed.txt").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the web program's setup did not run";
    const std::string base = KWideToUtf8(siteUrl);
    const std::vector<std::string> requests = proxy.Requests();
    std::string seen;
    for (const std::string& line : requests)
        seen += line + "\n";
    auto through = [&](const std::string& path) {
        return std::find(requests.begin(), requests.end(), "GET " + base + path + " HTTP/1.1") !=
               requests.end();
    };
    EXPECT_TRUE(through("internetupdate.xml")) << seen;
    EXPECT_TRUE(through(KWideToUtf8(site.PackagePath()))) << seen;
}
