// The program run unattended against an update site built by the operators' tool: what a
// deployment tool sees from outside.
#include "KFormat.h"
#include "KHandle.h"
#include "KStartupMedia.h"
#include "KTestHttpServer.h"
#include "KTestProxyServer.h"
#include "KTestProxySettings.h"
#include "KTestUpdateSettings.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace
{
std::wstring Quote(const std::wstring& s)
{
    return L"\"" + s + L"\"";
}

// The exit code, or 0xFFFFFFFF when the program was still running after the time (then ended).
DWORD RunProgram(const std::wstring& exe, const std::wstring& args, const std::wstring& folder,
                 DWORD milliseconds)
{
    std::wstring commandLine = Quote(exe) + L" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &pi))
        return DWORD(-2);
    KHandle process(pi.hProcess), thread(pi.hThread);
    if (WaitForSingleObject(process.get(), milliseconds) == WAIT_TIMEOUT)
    {
        TerminateProcess(process.get(), 99);
        WaitForSingleObject(process.get(), 10000);
        return 0xFFFFFFFF;
    }
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.get(), &code);
    return code;
}

// The test medium with no programs of its own: a web installer.
std::string WebInstallerConfig()
{
    std::string text = ktest::GoodSetupConfig;
    const size_t from = text.find("<programs>"), to = text.find("</programs>");
    text.erase(from, to + std::string("</programs>").size() - from);
    return text;
}

// A site built by the operators' tool that offers one web program, whose setup writes
// installed.txt into the given folder.
void BuildSite(const ktest::TempDir& site, const std::wstring& target)
{
    ktest::TempDir packages, work;
    CreateDirectoryW((packages / L"setup").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(KTEST_BUILT("tests/engine/KSetupFixture.exe").c_str(),
                          (packages / L"setup\\backup.exe").c_str(), FALSE));
    const std::string args = "0 0 &quot;" + KWideToUtf8(target) + "&quot;";
    ktest::WriteBytes(
        work / L"template.xml",
        "<setupconfig><programs><program id=\"WebBackup\" name=\"Web Backup\" category=\"apps\" "
        "vendor=\"valdor\" default=\"true\"><version-info version=\"1.0\"/>"
        "<setup-prog lang=\"en-uk\" path=\"setup\\backup.exe\" type=\"exe\" ticks=\"10\" "
        "installed-size=\"10\" arg-silent=\"" +
            args + "\" arg=\"" + args +
            "\"/><resources><resourceText id=\"name\" lang=\"en-uk\" text=\"Web Backup\"/>"
            "</resources></program></programs></setupconfig>");
    ASSERT_EQ(
        RunProgram(KTEST_BUILT("tools/KSiteTool.exe"),
                   L"--template " + Quote(work / L"template.xml") + L" --packages " + Quote(packages.Path()) +
                       L" --key " + Quote(KTEST_BUILT("devkeys/update-signing.key")) + L" --certificate " +
                       Quote(KTEST_BUILT("devkeys/update-signing.cer")) + L" --out " + Quote(site.Path()),
                   L"", 120000),
        0u);
}
} // namespace

TEST(StartupProgram, UnattendedRunInstallsAWebProgramFromAToolBuiltSite)
{
    ktest::UpdateSettingsGuard settings;
    ktest::UpdateURLGuard serial;
    ktest::DotnetGuard dotnet(true);
    ktest::TempDir site, installs;
    const std::wstring target = installs / L"WebBackup";
    BuildSite(site, target);
    ASSERT_FALSE(HasFatalFailure());

    ktest::StartupMedia media(WebInstallerConfig());
    ktest::HttpServer server(ktest::HttpServer::Options{site.Path()});
    EXPECT_EQ(RunProgram(KTEST_BUILT("CRInstaller2/CRInstaller2.exe"), L"/q /url " + server.Url(L"/"),
                         media.Path(), 150000),
              0u);
    EXPECT_NE(GetFileAttributesW((target + L"\\installed.txt").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the web program's setup did not run";

    // The package changed on the site afterwards (same size): the run fails and never starts it.
    ktest::RemoveTreeRaw(target);
    ktest::RemoveTreeRaw(ktest::UpdateSettingsGuard::TempFolder()); // no good copy left from the first run
    std::string package = ktest::ReadBytes(site / L"setup\\backup.exe");
    package[package.size() - 1] ^= 0x5a;
    ktest::WriteBytes(site / L"setup\\backup.exe", package);
    const DWORD code = RunProgram(KTEST_BUILT("CRInstaller2/CRInstaller2.exe"),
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
    ktest::TempDir site, installs;
    const std::wstring target = installs / L"WebBackup";
    BuildSite(site, target);
    ASSERT_FALSE(HasFatalFailure());

    ktest::ProxyServer proxy;
    ktest::ProxySettingsGuard::Settings proxySettings;
    proxySettings.proxy = proxy.Address();
    ktest::ProxySettingsGuard proxyGuard(proxySettings);
    ktest::StartupMedia media(WebInstallerConfig());
    ktest::HttpServer server(ktest::HttpServer::Options{site.Path()});
    // The proxy is sent the server's full address only when the server's name is not the proxy's.
    const std::wstring siteUrl = server.Url(L"/", L"localhost");
    EXPECT_EQ(
        RunProgram(KTEST_BUILT("CRInstaller2/CRInstaller2.exe"), L"/q /url " + siteUrl, media.Path(), 150000),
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
    EXPECT_TRUE(through("setup/backup.exe")) << seen;
}
