// The software installer end to end: packages from a loopback server and from a local folder, set up
// for real by the runner (EXE fixtures and Wine's msiexec).
#include "KInstallerTestHelpers.h"
#include "KTestMsi.h"
#include "KFormat.h"
#include "KHTTPClient.h"
#include "KTestNginxServer.h"

using ktest::NamedEvent;
using ktest::Site;
using ktest::TestInstaller;
using namespace std::chrono_literals;

TEST(CKSoftwareInstaller, DownloadsOverlapSetupsAndSetupsFollowTheListOrder)
{
    Site s;
    TestInstaller installer;
    NamedEvent go;
    ASSERT_TRUE(installer.AddProgramConfig(s.Media(L"A", L"--wait " + go.Name() + L" 0")));
    ASSERT_TRUE(installer.AddProgramConfig(s.Web(L"B", L"/b.exe", s.fixtureSha1, s.fixtureSize)));
    ASSERT_TRUE(installer.AddProgramConfig(s.Web(L"C", L"/c.exe", s.fixtureSha1, s.fixtureSize)));
    EXPECT_FALSE(installer.AddProgramConfig(s.programs[1].get())); // the same program again
    EXPECT_EQ(s.Record(1)->GetState(), CKInstallStatus::ToBeInstalled);

    installer.Start(true, false);
    // While A's setup waits, B is downloaded and C's download runs and ends.
    ASSERT_TRUE(installer.WaitFor(L"download-finished 2 0")) << installer.Log();
    EXPECT_GE(installer.At(L"install-started 0"), 0) << installer.Log();
    EXPECT_LT(installer.At(L"install-finished 0 ok"), 0);
    EXPECT_LT(installer.At(L"download-started 1"), installer.At(L"download-started 2"));
    EXPECT_EQ(s.Record(2)->GetState(), CKInstallStatus::Downloaded);
    EXPECT_EQ(installer.GetScheduleState(1), CKSoftwareInstaller::HandedOver);
    go.Set();
    ASSERT_TRUE(installer.WaitFinished()) << installer.Log();
    EXPECT_LT(installer.At(L"install-finished 0 ok"), installer.At(L"install-started 1"));
    EXPECT_LT(installer.At(L"install-finished 1 ok"), installer.At(L"install-started 2"));
    EXPECT_GE(installer.At(L"install-finished 2 ok"), 0) << installer.Log();
    EXPECT_EQ(installer.finalResult, 0);
    for (const wchar_t* id : {L"A", L"B", L"C"})
        EXPECT_TRUE(CKFileUtilities::FileExists(s.Marker(s.tag + id))) << id;
    // A setup that succeeded while no version is detected shows "not installed".
    EXPECT_EQ(s.Record(2)->GetState(), CKInstallStatus::NotInstalled);
    EXPECT_FLOAT_EQ(s.Record(2)->GetProgress(), 1.0f);
    Sleep(300);
    EXPECT_EQ(installer.finishedCount, 1);
    EXPECT_TRUE(installer.AllProgramsEnded()); // the list was cleared
    EXPECT_EQ(installer.GetProgramConfigIndexByID(s.tag + L"A"), -1);
}

TEST(CKSoftwareInstaller, FailedDownloadsSkipOnlyTheirProgram)
{
    Site s;
    TestInstaller installer;
    installer.AddProgramConfig(s.Media(L"A", L"0 0"));
    installer.AddProgramConfig(
        s.Web(L"B", L"/b.exe", L"0000000000000000000000000000000000000000", s.fixtureSize));
    installer.AddProgramConfig(s.Web(L"C", L"/missing.exe", s.fixtureSha1, s.fixtureSize));
    installer.AddProgramConfig(s.Web(L"D", L"/reset/d.exe", s.fixtureSha1, s.fixtureSize));
    installer.AddProgramConfig(s.Web(L"E", L"/e.exe", L"", s.fixtureSize)); // nothing to verify it with
    installer.AddProgramConfig(s.Web(L"F", L"/c.exe", s.fixtureSha1, s.fixtureSize));
    installer.Start(true, false);
    ASSERT_TRUE(installer.WaitFinished()) << installer.Log();
    EXPECT_EQ(s.Record(1)->GetState(), CKInstallStatus::DownloadCorrupted);
    EXPECT_EQ(s.Record(2)->GetState(), CKInstallStatus::DownloadFailedHttp);
    EXPECT_EQ(s.Record(3)->GetState(), CKInstallStatus::DownloadFailedHttp);
    EXPECT_EQ(s.Record(4)->GetState(), CKInstallStatus::DownloadCorrupted);
    for (const wchar_t* id : {L"B", L"C", L"D", L"E"})
        EXPECT_FALSE(CKFileUtilities::FileExists(s.Marker(s.tag + id))) << id;
    for (const wchar_t* id : {L"A", L"F"})
        EXPECT_TRUE(CKFileUtilities::FileExists(s.Marker(s.tag + id))) << id;
    EXPECT_EQ(installer.finalResult, 0); // download failures show only in the records
    EXPECT_EQ(installer.At(L"download-started 4") >= 0, true);
    // The package without a checksum was never even fetched.
    CKHttpFileDownload d;
    std::wstring log, type;
    ktest::TempDir out;
    d.Download(s.server->Url(L"/log"), log, type, 0, L"", L"", out.Path(), L"log.txt");
    EXPECT_EQ(ktest::ReadBytes(log).find("GET /e.exe"), std::string::npos);
}

TEST(CKSoftwareInstaller, RebootAndFailureDecideTheResult)
{
    struct Case
    {
        const wchar_t* first;
        const wchar_t* second;
        int result;
    } cases[] = {{L"0 0", L"0 3010", 1}, {L"0 3010", L"0 1603", 3}, {L"0 0", L"0 0", 0}};
    for (const Case& c : cases)
    {
        Site s;
        TestInstaller installer;
        installer.AddProgramConfig(s.Media(L"A", c.first));
        installer.AddProgramConfig(s.Media(L"B", c.second));
        installer.Start(true, false);
        ASSERT_TRUE(installer.WaitFinished()) << installer.Log();
        EXPECT_EQ(installer.finalResult, c.result) << c.first << " / " << c.second;
        EXPECT_EQ(s.Record(1)->IsRebootRequired(), std::wstring(c.second) == L"0 3010");
    }
}

TEST(CKSoftwareInstaller, CancelWhileOnlyDownloadsArePending)
{
    Site s;
    ktest::WriteBytes(s.site / L"big.bin", std::string(3 * 1024 * 1024, 'x'));
    TestInstaller installer;
    installer.AddProgramConfig(s.Web(L"B", L"/slow/big.bin?rate=200000", s.fixtureSha1, 3 * 1024 * 1024));
    installer.AddProgramConfig(s.Web(L"C", L"/c.exe", s.fixtureSha1, s.fixtureSize));
    installer.Start(true, false);
    ASSERT_TRUE(installer.WaitFor(L"download-started 0"));
    ktest::WaitUntil([&] { return s.Record(0)->GetProgress() > 0.0f; }, 4s);
    EXPECT_TRUE(installer.Cancel()); // nothing was queued for setup
    ASSERT_TRUE(installer.WaitFinished(10s));
    EXPECT_GE(installer.At(L"download-finished 0 1"), 0) << installer.Log();
    EXPECT_EQ(s.Record(0)->GetState(), CKInstallStatus::Canceled);
    EXPECT_EQ(s.Record(1)->GetState(), CKInstallStatus::Canceled);
    EXPECT_EQ(installer.finalResult, 0);
    Sleep(300);
    EXPECT_EQ(installer.finishedCount, 1);
    EXPECT_LT(installer.At(L"download-started 1"), 0);
}

TEST(CKSoftwareInstaller, CancelWhileASetupRuns)
{
    Site s;
    TestInstaller installer;
    NamedEvent go;
    installer.AddProgramConfig(s.Media(L"A", L"--wait " + go.Name() + L" 0"));
    installer.AddProgramConfig(s.Media(L"B", L"0 0"));
    installer.Start(true, false);
    ASSERT_TRUE(installer.WaitFor(L"install-started 0"));
    EXPECT_FALSE(installer.Cancel()); // a setup was queued: the end comes after it
    EXPECT_EQ(s.Record(1)->GetState(), CKInstallStatus::Canceled);
    EXPECT_EQ(installer.finishedCount, 0);
    go.Set(); // the running setup is never killed; it ends by itself
    ASSERT_TRUE(installer.WaitFinished()) << installer.Log();
    EXPECT_EQ(installer.finalResult, 3); // a queued setup was not run
    EXPECT_TRUE(CKFileUtilities::FileExists(s.Marker(s.tag + L"A")));
    EXPECT_FALSE(CKFileUtilities::FileExists(s.Marker(s.tag + L"B")));
    Sleep(300);
    EXPECT_EQ(installer.finishedCount, 1);
}

TEST(CKSoftwareInstaller, AVerifiedPackageSwappedBeforeItsSetupIsNotRun)
{
    Site s;
    TestInstaller installer;
    NamedEvent go;
    installer.AddProgramConfig(s.Media(L"A", L"--wait " + go.Name() + L" 0"));
    CKProgramConfig* b = s.Web(L"B", L"/b.exe", s.fixtureSha1, s.fixtureSize);
    installer.AddProgramConfig(b);
    installer.Start(true, false);
    ASSERT_TRUE(installer.WaitFor(L"download-finished 1 0")) << installer.Log();
    // Another process replaces the verified package in the temporary folder while A is set up.
    std::wstring package = CKFileUtilities::ConcatPathname(
        CKFileUtilities::ConcatPathname(CKHttpFileDownload::GetDefaultTargetFolder(), b->GetProgramID()),
        L"b.exe");
    ASSERT_TRUE(CKFileUtilities::FileExists(package))
        << installer.Log() << KWideToUtf8(package) << " / " << KWideToUtf8(s.Record(1)->GetText());
    ASSERT_TRUE(CopyFileW(KTEST_BUILT("tests/KLib/KSleepExit.exe").c_str(), package.c_str(), FALSE));
    go.Set();
    ASSERT_TRUE(installer.WaitFinished()) << installer.Log();
    EXPECT_GE(installer.At(L"install-finished 1 failed"), 0) << installer.Log();
    EXPECT_EQ(s.Record(1)->GetState(), CKInstallStatus::SetupFailed);
    EXPECT_FALSE(CKFileUtilities::FileExists(s.Marker(b->GetProgramID())));
    EXPECT_EQ(installer.finalResult, 3);
}

namespace
{
struct StateTrail : CKInstallStatus::CClient
{
    std::mutex m;
    std::vector<int> states;
    void IS_OnStatusChange(CKInstallStatus* status) override
    {
        std::lock_guard<std::mutex> l(m);
        if (states.empty() || states.back() != status->GetState())
            states.push_back(status->GetState());
    }
    void IS_OnStatusProgress(CKInstallStatus*) override {}
};
} // namespace

TEST(CKSoftwareInstaller, UninstallRemovesEveryProgram)
{
    ktest::MsiLock msiLock; // msiexec runs of other test processes wait
    ktest::TempDir dirs;
    struct Package
    {
        const char* file;
        const wchar_t* product;
        const wchar_t* upgrade;
    } packages[] = {
        {"tests/engine/msi/InstallerOne.msi", L"{2A5B8C1D-3E4F-4A5B-8C6D-7E8F9A0B1C72}",
         L"{1B6C9D2E-4F5A-4B6C-9D7E-8F9A0B1C2D83}"},
        {"tests/engine/msi/InstallerTwo.msi", L"{3B6C9D2E-4F5A-4B6C-9D7E-8F9A0B1C2D94}",
         L"{2C7DAE3F-5A6B-4C7D-8E9F-9A0B1C2D3EA5}"},
    };
    std::vector<std::unique_ptr<CKProgramConfig>> programs;
    std::vector<std::unique_ptr<CKInstallStatus>> records;
    std::vector<std::unique_ptr<StateTrail>> trails;
    TestInstaller installer;
    for (const Package& p : packages)
    {
        ASSERT_EQ(ktest::MsiExec(CKMSIHelper::GetInstallParameters(
                      KTEST_BUILT(p.file), L"/qn INSTALLDIR=\"" + (dirs / L"x") + L"\"")),
                  0u);
        ASSERT_FALSE(CKMSIHelper::GetProductInfo(p.product, L"VersionString").empty());
        programs.push_back(ktest::MakeProgram(p.product, KTEST_BUILT(p.file), L"msi", L"/qn",
                                              {{L"v:upgrade-code", p.upgrade}}));
        records.push_back(std::make_unique<CKInstallStatus>());
        trails.push_back(std::make_unique<StateTrail>());
        records.back()->AttachProgramConfig(programs.back().get());
        records.back()->AddClient(trails.back().get());
        installer.AddProgramConfig(programs.back().get());
    }
    installer.Start(true, true);
    ASSERT_TRUE(installer.WaitFinished(300s)) << installer.Log();
    EXPECT_EQ(installer.finalResult, 0);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(CKMSIHelper::GetProductInfo(packages[i].product, L"VersionString").empty()) << i;
        EXPECT_EQ(trails[i]->states,
                  (std::vector<int>{CKInstallStatus::ToBeInstalled, CKInstallStatus::Uninstalling,
                                    CKInstallStatus::NotInstalled}))
            << i;
    }
    EXPECT_LT(installer.At(L"download-started 0"), 0); // nothing is downloaded to remove it
}

TEST(CKSoftwareInstaller, ASecondRunBeginsWithCleanResults)
{
    Site s;
    // The worker that tells the first run's end is held until the main run's program has been added,
    // as when the user interface starts the main run before that worker has returned.
    KHandle added(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> held{false};
    TestInstaller installer; // after what its callback uses: its end stops the worker
    installer.onLine = [&](const std::wstring& line) {
        if (line == L"finished 3" && !held.exchange(true))
            WaitForSingleObject(added.get(), 60000);
    };
    NamedEvent go;
    // The custom install fails and is cancelled while its setup runs; the main run follows.
    installer.AddProgramConfig(s.Media(L"A", L"--wait " + go.Name() + L" 1603"));
    installer.AddProgramConfig(s.Media(L"B", L"0 3010"));
    installer.Start(true, false);
    ASSERT_TRUE(installer.WaitFor(L"install-started 0"));
    installer.Cancel();
    go.Set();
    ASSERT_TRUE(installer.WaitFinished()) << installer.Log();
    EXPECT_EQ(installer.finalResult, 3);

    installer.finishedCount = 0;
    ASSERT_TRUE(installer.AddProgramConfig(s.Media(L"C", L"0 0")));
    SetEvent(added.get());
    installer.Start(true, false);
    ASSERT_TRUE(installer.WaitFor(L"finished 0", 60s)) << installer.Log();
    EXPECT_TRUE(CKFileUtilities::FileExists(s.Marker(s.tag + L"C")));
}

TEST(CKSoftwareInstaller, AProgramAddedOnceTheEndIsToldBelongsToTheNextRun)
{
    Site s;
    // The worker that tells the end is held until the next run's program has been added, as when the
    // user interface reacts before that worker has returned.
    KHandle added(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> held{false};
    TestInstaller installer; // after what its callback uses: its end stops the worker
    installer.onLine = [&](const std::wstring& line) {
        if (line == L"finished 0" && !held.exchange(true))
            WaitForSingleObject(added.get(), 60000);
    };
    installer.AddProgramConfig(s.Media(L"A", L"0 0"));
    installer.Start(true, false);
    ASSERT_TRUE(installer.WaitFinished()) << installer.Log();

    ASSERT_TRUE(installer.AddProgramConfig(s.Media(L"B", L"0 0")));
    SetEvent(added.get());
    installer.Start(true, false);
    ASSERT_TRUE(installer.WaitFor(L"finished 0", 60s, 2)) << installer.Log();
    EXPECT_EQ(installer.Log(), L"install-started 0\ninstall-finished 0 ok\nfinished 0\n"
                               L"install-started 0\ninstall-finished 0 ok\nfinished 0\n");
    EXPECT_TRUE(CKFileUtilities::FileExists(s.Marker(s.tag + L"B")));
}

TEST(CKSoftwareInstaller, APackageCutOffResumesOnTheNextRunAndInstalls)
{
    Site s;
    const std::wstring half = std::to_wstring(s.fixtureSize / 2);
    s.Web(L"R", L"/dropfirst/b.exe?after=" + half + L"&then=reset", s.fixtureSha1, s.fixtureSize);
    {
        TestInstaller installer;
        installer.AddProgramConfig(s.programs[0].get());
        installer.Start(true, false);
        ASSERT_TRUE(installer.WaitFinished()) << installer.Log();
        EXPECT_GE(s.Record(0)->GetState(), CKInstallStatus::Canceled) << installer.Log(); // a failed download
        EXPECT_FALSE(CKFileUtilities::FileExists(s.Marker(s.tag + L"R")));
    }
    {
        TestInstaller installer;
        installer.AddProgramConfig(s.programs[0].get());
        installer.Start(true, false);
        ASSERT_TRUE(installer.WaitFinished()) << installer.Log();
        EXPECT_EQ(installer.finalResult, 0) << installer.Log();
        EXPECT_TRUE(CKFileUtilities::FileExists(s.Marker(s.tag + L"R")));
    }
    // The second run asked only for the rest of the package.
    CKHttpFileDownload d;
    std::wstring path, type;
    ktest::TempDir logs;
    d.Download(s.server->Url(L"/log"), path, type, 0, L"", L"", logs.Path(), L"served.log");
    const std::string log = ktest::ReadBytes(path);
    const size_t asked =
        log.find("GET /dropfirst/b.exe?after=" + KWideToUtf8(half) + "&then=reset HTTP/1.1 Range=bytes=");
    EXPECT_NE(asked, std::string::npos) << log;
}

namespace
{
// The headers of a HEAD request, as the client receives them.
struct HeadOnly : CKHTTPClient::CHTTPCallback
{
    KHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    KHeaderMap headers;
    DWORD status = 0;
    void ErrorOccured(const CKException&) override { SetEvent(done.get()); }
    void ResponseReceived(DWORD, const KBytes&) override { SetEvent(done.get()); }
    bool PartialDataReceived(const KBytes&) override { return true; }
    void HeadersAvailable(DWORD code, const KHeaderMap& h) override
    {
        status = code;
        headers = h;
    }
};
} // namespace

// The same resume against a production web server: its own ranges and validators.
TEST(CKSoftwareInstaller, APackageCutOffResumesFromNginxAndInstalls)
{
    Site s;
    ktest::NginxServer nginx(s.site.Path());
    const std::wstring url = nginx.Url(L"/c.exe");
    HeadOnly head;
    CKHTTPClient client;
    client.Init(true, CKHTTPClient::UserAgent);
    client.SendRequest(L"HEAD", url, L"", nullptr, L"", &head);
    ASSERT_EQ(WaitForSingleObject(head.done.get(), 30000), WAIT_OBJECT_0);
    ASSERT_EQ(head.status, 200u);
    std::wstring etag;
    for (const auto& h : head.headers)
        if (_wcsicmp(h.first.c_str(), L"ETag") == 0)
            etag = h.second;
    ASSERT_FALSE(etag.empty());
    client.Clear();

    CKProgramConfig* program = s.Web(L"N", url, s.fixtureSha1, s.fixtureSize);
    // An earlier run got the first half and kept the validator nginx gave it.
    const std::wstring folder = CKFileUtilities::ConcatPathname(CKHttpFileDownload::GetDefaultTargetFolder(),
                                                                program->GetProgramID());
    CKFileUtilities::BuildDirectory(folder);
    const std::string package = ktest::ReadBytes(ktest::SetupFixture());
    const size_t half = package.size() / 2;
    ktest::WriteBytes(folder + L"\\c.exe.part", package.substr(0, half));
    ktest::WriteBytes(folder + L"\\c.exe.part.resume", KWideToUtf8(url + L"\n" + etag + L"\n"));

    TestInstaller installer;
    installer.AddProgramConfig(program);
    installer.Start(true, false);
    ASSERT_TRUE(installer.WaitFinished()) << installer.Log();
    EXPECT_EQ(installer.finalResult, 0) << installer.Log();
    EXPECT_TRUE(CKFileUtilities::FileExists(s.Marker(s.tag + L"N")));
    bool resumed = false;
    std::string all;
    for (const std::string& line : nginx.Requests())
    {
        all += line + "\n";
        resumed =
            resumed || (line.find("GET /c.exe") == 0 && line.find(" 206 ") != std::string::npos &&
                        line.find("range=\"bytes=" + std::to_string(half) + "-\"") != std::string::npos);
    }
    EXPECT_TRUE(resumed) << all;
}
