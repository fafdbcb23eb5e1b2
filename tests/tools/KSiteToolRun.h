#pragma once
// What the site tool's tests share: the tool run on folders of their own, and the built site served
// from a loopback server and read through the product's own update check.
#include "KInstallConfig.h"
#include "KTestHttpServer.h"
#include "KTestSupport.h"
#include "KTestText.h"
#include "KTestWait.h"
#include "KTestUpdateSettings.h"
#include "KWebUpdateConfig.h"
#include <mutex>
#include <string>
#include <windows.h>

namespace ktest
{
struct ToolRun
{
    DWORD code = DWORD(-1);
    std::string output; // standard output and error
};
ToolRun RunSiteTool(const std::wstring& args);

// A packages folder, a template, an output folder, the development key and the tool's arguments
// for them.
struct SiteFolders
{
    TempDir packages, out, work;
    std::wstring key = KTEST_BUILT("devkeys/update-signing.key");
    std::wstring certificate = KTEST_BUILT("devkeys/update-signing.cer");

    void WriteTemplate(const std::string& text) const;
    std::wstring Args(const std::wstring& extra = L"", const std::wstring& outFolder = L"") const;
    std::wstring Config() const;
    // Where the served configuration's "packages/<sha256>/<name>" lies in the output folder; empty
    // when it names no such file.
    std::wstring Published(const std::wstring& name) const;
};

// The configuration as the update check hands it over: the verified text, or empty when the check
// failed or nothing came within a minute.
class ConfigRecorder : public CKWebUpdateConfigCallback
{
public:
    void OnConfigDownloaded(const std::wstring& xml) override;
    std::wstring Wait();

private:
    std::mutex m_lock;
    bool m_done = false;
    std::wstring m_text;
};

// A built site served as a static folder; the update check's remembered serial is restored after.
struct ServedSite
{
    explicit ServedSite(const std::wstring& folder);
    // The configuration's text as the product's update check accepts it; empty when refused.
    std::wstring Check();
    // The checked configuration's programs, as the installer reads them.
    void Load(CKInstallConfig& config, const std::wstring& text) const;

    UpdateURLGuard serialGuard;
    HttpServer server;
    std::wstring configUrl;
};
} // namespace ktest
