// The program run unattended against an update site that the operators' tool built and nginx
// serves: a production server's answers (content types, ETags, ranges), and a new version of the
// site published while nginx serves the old one.
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KRegistry.h"
#include "KStartupMedia.h"
#include "KTestNginxServer.h"
#include "KTestUpdateSettings.h"
#include "KToolBuiltSite.h"
#include "KWizardMedia.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether nginx served the path with the status ("GET /path HTTP/1.1 200 ...").
bool Served(const ktest::NginxServer& server, const std::wstring& path, int status)
{
    const std::string start = "GET /" + KWideToUtf8(path) + " HTTP/1.1 " + std::to_string(status) + " ";
    for (const std::string& line : server.Requests())
        if (line.compare(0, start.size(), start) == 0)
            return true;
    return false;
}

std::string Log(const ktest::NginxServer& server)
{
    std::string text;
    for (const std::string& line : server.Requests())
        text += line + "\n";
    return text;
}

struct VersionsGuard
{
    ~VersionsGuard() { ktest::ClearInstalledVersions(); }
};
} // namespace

TEST(StartupProgram, UnattendedRunsInstallAndUpdateAWebProgramFromNginx)
{
    ktest::UpdateSettingsGuard settings;
    ktest::UpdateURLGuard serial;
    ktest::DotnetGuard dotnet(true);
    VersionsGuard versions;
    ktest::TempDir installs;
    ktest::ToolBuiltSite site;
    ktest::ToolBuiltSite::Program first;
    first.target = installs / L"v1";
    first.recordVersion = true;
    ASSERT_EQ(site.Build(first), 0u) << site.output;
    const std::wstring firstPackage = site.PackagePath();

    ktest::NginxServer nginx(site.site.Path());
    ktest::StartupMedia media(ktest::WebInstallerConfig());
    EXPECT_EQ(ktest::RunUnattendedFrom(nginx.Url(L"/"), media.Path()), 0u) << Log(nginx);
    EXPECT_TRUE(Exists(ktest::Marker(first.target))) << "the web program's setup did not run";
    EXPECT_TRUE(Served(nginx, L"internetupdate.xml", 200)) << Log(nginx);
    EXPECT_TRUE(Served(nginx, firstPackage, 200)) << Log(nginx);

    // A newer version of the program, published over the site while nginx serves it: a new package
    // under a new path and a configuration with the next serial.
    ktest::ToolBuiltSite::Program second = first;
    second.version = L"2.0";
    second.target = installs / L"v2";
    second.extraBytes = 4096;
    ASSERT_EQ(site.Build(second, L""), 0u) << site.output;
    EXPECT_NE(site.output.find("(serial 2)"), std::string::npos) << site.output;
    const std::wstring secondPackage = site.PackagePath();
    EXPECT_NE(secondPackage, firstPackage);
    EXPECT_TRUE(Exists(site.site / CKFileUtilities::SetPathSeparator(firstPackage, L'\\')))
        << "the package the first configuration names is gone before a prune";

    EXPECT_EQ(ktest::RunUnattendedFrom(nginx.Url(L"/"), media.Path()), 0u) << Log(nginx);
    EXPECT_TRUE(Exists(ktest::Marker(second.target))) << "the update's setup did not run\n" << Log(nginx);
    EXPECT_TRUE(Served(nginx, secondPackage, 200)) << Log(nginx);

    // Up to date now: a further run installs nothing.
    ktest::RemoveTreeRaw(second.target);
    EXPECT_EQ(ktest::RunUnattendedFrom(nginx.Url(L"/"), media.Path()), 0u) << Log(nginx);
    EXPECT_FALSE(Exists(ktest::Marker(second.target))) << "an installed version was installed again";
}
