#pragma once
// Helpers of the software installer tests: an installer that records its interface operations, a
// loopback site with programs of the media and of the net, and a named event setups wait for.
#include "KFileUtilities.h"
#include "KHttpFileDownload.h"
#include "KRunnerTestHelpers.h"
#include "KTestNamedEvent.h"
#include "KTestSha1.h"
#include "KSoftwareInstaller.h"
#include "KStringHelper.h"
#include "KTestHttpServer.h"
#include "KTestUpdateSettings.h"
#include <algorithm>
#include <atomic>
#include <functional>

namespace ktest
{
// Records the interface operations in order, after the base has done its work.
class TestInstaller : public CKSoftwareInstaller
{
public:
    // Run after each recorded line on the thread that caused it, and after each download progress.
    std::function<void(const std::wstring&)> onLine;
    std::function<void(int, int64_t)> onProgress;

    ~TestInstaller() override { Clear(); }
    void OnDownloadStarted(int i) override
    {
        CKSoftwareInstaller::OnDownloadStarted(i);
        Add(L"download-started " + std::to_wstring(i));
    }
    void OnDownloadProgress(int i, int64_t received) override
    {
        CKSoftwareInstaller::OnDownloadProgress(i, received);
        if (onProgress)
            onProgress(i, received);
    }
    int Finished()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return finishedCount;
    }
    void OnDownloadFinished(int i, int result) override
    {
        CKSoftwareInstaller::OnDownloadFinished(i, result);
        Add(L"download-finished " + std::to_wstring(i) + L" " + std::to_wstring(result));
    }
    void OnInstallStarted(int i) override
    {
        CKSoftwareInstaller::OnInstallStarted(i);
        Add(L"install-started " + std::to_wstring(i));
    }
    void OnInstallFinished(int i, bool ok, bool reboot, bool canceled) override
    {
        CKSoftwareInstaller::OnInstallFinished(i, ok, reboot, canceled);
        Add(L"install-finished " + std::to_wstring(i) + (ok ? L" ok" : L" failed"));
    }
    void OnFinished(int& result) override
    {
        CKSoftwareInstaller::OnFinished(result);
        {
            std::lock_guard<std::mutex> l(m_mutex);
            ++finishedCount;
            finalResult = result;
        }
        Add(L"finished " + std::to_wstring(result));
    }

    // Waits until the line has been recorded the given number of times.
    bool WaitFor(const std::wstring& line, std::chrono::milliseconds timeout = std::chrono::minutes(2),
                 int times = 1)
    {
        return WaitUntil(
            [&] {
                std::lock_guard<std::mutex> l(m_mutex);
                return std::count(m_log.begin(), m_log.end(), line) >= times;
            },
            timeout);
    }
    bool WaitFinished(std::chrono::milliseconds timeout = std::chrono::minutes(2))
    {
        return WaitUntil(
            [&] {
                std::lock_guard<std::mutex> l(m_mutex);
                return finishedCount > 0;
            },
            timeout);
    }
    // Position of a line in the log, or -1.
    int At(const std::wstring& line)
    {
        std::lock_guard<std::mutex> l(m_mutex);
        auto it = std::find(m_log.begin(), m_log.end(), line);
        return it == m_log.end() ? -1 : int(it - m_log.begin());
    }
    std::wstring Log()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        std::wstring all;
        for (const auto& line : m_log)
            all += line + L"\n";
        return all;
    }

    int finishedCount = 0;
    int finalResult = -1;

private:
    void Add(const std::wstring& line)
    {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_log.push_back(line);
        }
        if (onLine)
            onLine(line);
    }
    std::mutex m_mutex;
    std::vector<std::wstring> m_log;
};

// A loopback site serving copies of the EXE setup fixture, and the programs that use it.
struct Site
{
    // Downloads and run folders live in "%TEMP%\Valdor Cirrus Update Manager", which the test
    // suites borrowing the update settings move aside and remove: never at the same time as this.
    ktest::UpdateSettingsGuard settings;
    ktest::TempDir site, installs;
    std::unique_ptr<ktest::HttpServer> server;
    std::wstring fixtureSha1;
    int64_t fixtureSize;
    std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"_";
    std::vector<std::unique_ptr<CKProgramConfig>> programs;
    std::vector<std::unique_ptr<CKInstallStatus>> records;

    Site()
    {
        for (const wchar_t* name : {L"b.exe", L"c.exe", L"d.exe", L"e.exe"})
            CopyFileW(ktest::SetupFixture().c_str(), (site / name).c_str(), FALSE);
        fixtureSha1 = Sha1Of(ktest::SetupFixture());
        fixtureSize = int64_t(CKFileUtilities::GetFileSize(ktest::SetupFixture()));
        server = std::make_unique<ktest::HttpServer>(ktest::HttpServer::Options{site.Path()});
        // Packages of earlier runs would be reused: every test uses program ids of its own.
    }
    ~Site()
    {
        for (const auto& p : programs)
            ktest::RemoveTreeRaw(CKFileUtilities::ConcatPathname(CKHttpFileDownload::GetDefaultTargetFolder(),
                                                                 p->GetProgramID()));
    }
    std::wstring Marker(const std::wstring& id) { return ktest::Marker(installs / id); }

    CKProgramConfig* Add(std::unique_ptr<CKProgramConfig> program)
    {
        records.push_back(std::make_unique<CKInstallStatus>());
        records.back()->AttachProgramConfig(program.get());
        programs.push_back(std::move(program));
        return programs.back().get();
    }
    // A program from the medium: the fixture itself, with the given fixture arguments before the folder.
    CKProgramConfig* Media(const std::wstring& name, const std::wstring& how)
    {
        std::wstring id = tag + name;
        return Add(ktest::FixtureProgram(id, how + L" \"" + (installs / id) + L"\""));
    }
    // A program from the net: a copy of the fixture on the server.
    CKProgramConfig* Web(const std::wstring& name, const std::wstring& path, const std::wstring& sha1,
                         int64_t size, const std::wstring& how = L"0 0")
    {
        std::wstring id = tag + name;
        std::wstring args = how + L" \"" + (installs / id) + L"\"";
        std::map<std::wstring, std::wstring> attrs{{L"s:arg", args}, {L"s:filesize", std::to_wstring(size)}};
        if (!sha1.empty())
            attrs[L"s:sha1checksum"] = sha1;
        // A full address names another server than the test's own.
        const std::wstring url = path.compare(0, 4, L"http") == 0 ? path : server->Url(path);
        return Add(ktest::MakeProgram(id, url, L"exe", args, attrs, ::Web));
    }
    CKInstallStatus* Record(size_t i) { return records[i].get(); }
};
} // namespace ktest
