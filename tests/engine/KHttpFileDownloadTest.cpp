/*
 * Runs CKHttpFileDownload and DownloadToTempFile against a local test server and checks what a
 * caller sees: the result code, the files left on disk and the number of endings reported. Fixture
 * fills a site folder, serves it and offers a separate target folder. Downloads started with
 * StartDownload report into a Recorder, whose fields change under its mutex; the test waits for
 * the first ending and then reads them. Prefixes such as /slow, /stall, /reset, /endless and
 * /dropfirst make the server misbehave on request, and /log returns the requests it has seen.
 */
#include "KTestErrors.h"
#include "KFileDigest.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KHttpFileDownload.h"
#include "KProgramConfig.h"
#include "KTestHttpServer.h"
#include "KTestSupport.h"
#include "KTestUpdateSettings.h"
#include "KTestWait.h"
#include <atomic>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

namespace
{
// Keeps what the callbacks deliver. An error and a normal finish both raise ends, so a download
// that reported twice, by whichever route, shows up as ends == 2.
struct Recorder : CKHttpFileDownloadCallback
{
    std::mutex m;
    // The -1 values mean "not reported". For status that matters, because 0 is a real value: it is
    // reported when an existing file is reused without a request.
    int ends = 0, result = -1, status = -1;
    std::wstring path, contentType;
    CKException error;
    std::vector<int64_t> progress;

    // The error route leaves result at -1 and path empty, so tests tell it from a finish by
    // error.IsEmpty().
    void ErrorOccured(const CKException& e) override
    {
        std::lock_guard<std::mutex> l(m);
        ++ends;
        error = e;
    }
    void DownloadProgress(int64_t received, int64_t) override
    {
        std::lock_guard<std::mutex> l(m);
        progress.push_back(received);
    }
    void DownloadFinished(int r, const std::wstring& p, int s, const std::wstring& t) override
    {
        std::lock_guard<std::mutex> l(m);
        ++ends;
        result = r;
        path = p;
        status = s;
        contentType = t;
    }
    // Polls until an ending of either kind has arrived and returns false on timeout. The lock is
    // taken anew for each poll, so callbacks can get in between. It returns at the first ending,
    // which is why tests looking for a second one sleep before they check ends.
    bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        return ktest::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> l(m);
                return ends > 0;
            },
            timeout);
    }
};

struct Fixture
{
    // Declared ahead of the server, so they are destroyed after it and the site folder exists for
    // as long as the server does.
    ktest::TempDir site, target;
    std::unique_ptr<ktest::HttpServer> server;
    Fixture()
    {
        // These 11 bytes are what the sizes and checksums in the tests below describe; changing
        // the text means changing them too.
        ktest::WriteBytes(site / L"hello.txt", "hello world");
        ktest::WriteBytes(site / L"pkg one.txt", "hello world");
        ktest::WriteBytes(site / L"big.bin", std::string(2 * 1024 * 1024, 'x'));
        server = std::make_unique<ktest::HttpServer>(ktest::HttpServer::Options{site.Path()});
    }
    // Fetches the server's request log with the synchronous Download. The fetch is a request as
    // well, so callers search the log for a particular line instead of comparing it as a whole.
    std::string Served() const
    {
        CKHttpFileDownload d;
        std::wstring path, type;
        d.Download(server->Url(L"/log"), path, type, 0, L"", L"", target.Path(), L"served.log");
        std::string log = ktest::ReadBytes(path);
        // Without this a second call could get the old log back: a recent file with neither size
        // nor checksum to check is reused instead of fetched.
        DeleteFileW(path.c_str());
        return log;
    }
};
} // namespace

TEST(CKHttpFileDownload, ChecksDecideTheResult)
{
    Fixture f;
    const std::wstring sha1 = L"2AAE6C35C94FCFB415DBE95F408B9CE91EE846ED";
    const std::wstring sha256 = L"b94d27b9934d3e08a52e52d7da7dabfac484efe37a5380ee9088f7ace2efcde9";
    // Zeros of the proper lengths, 40 and 64 digits, so that the value is what fails and not the
    // length.
    const std::wstring wrong1(40, L'0'), wrong256(64, L'0');
    // A size of 0 and an empty checksum each switch their check off. A single string fills the
    // SHA-1 and a pair gives SHA-1, then SHA-256; when both are given, both must match. If size
    // and checksum are both wrong, as with 12 and the zeros, the checksum mismatch is the result
    // reported.
    struct Case
    {
        const wchar_t* path;
        int64_t size;
        CKChecksums sums;
        int result;
    } cases[] = {
        {L"/hello.txt", 11, sha1, KDL_OK},
        {L"/hello.txt", 11, {L"", sha256}, KDL_OK},
        {L"/hello.txt",
         11,
         {L"", L"B94D27B9934D3E08A52E52D7DA7DABFAC484EFE37A5380EE9088F7ACE2EFCDE9"},
         KDL_OK},
        {L"/hello.txt", 11, {L"", wrong256}, KDL_CHECKSUM_MISMATCH},
        {L"/hello.txt", 11, {sha1, sha256}, KDL_OK},
        {L"/hello.txt", 11, {sha1, wrong256}, KDL_CHECKSUM_MISMATCH},
        {L"/hello.txt", 11, {wrong1, sha256}, KDL_CHECKSUM_MISMATCH},
        {L"/hello.txt", 0, L"", KDL_OK},
        {L"/hello.txt", 12, L"", KDL_SIZE_MISMATCH},
        {L"/hello.txt", 0, L"0000000000000000000000000000000000000000", KDL_CHECKSUM_MISMATCH},
        {L"/hello.txt", 12, L"0000000000000000000000000000000000000000", KDL_CHECKSUM_MISMATCH},
        {L"/missing.txt", 0, L"", KDL_HTTP_STATUS},
    };
    for (const Case& c : cases)
    {
        CKHttpFileDownload download;
        Recorder r;
        CKHttpFileDownloadInfo* info = download.StartDownload(f.server->Url(c.path), c.size, c.sums, &r,
                                                              L"prog", f.target.Path(), L"out.bin");
        // Copied before the wait, so the checks after the ending work on this string and don't go
        // through info again.
        std::wstring target = info->GetTargetFilePath();
        ASSERT_TRUE(r.Wait()) << c.path;
        EXPECT_EQ(r.ends, 1);
        EXPECT_EQ(r.result, c.result) << c.path << " " << c.size << " " << KWideToUtf8(c.sums.Describe());
        EXPECT_EQ(target, f.target / L"prog\\out.bin");
        // The part file is gone whatever the result, and the target exists exactly when the result
        // is KDL_OK, so a rejected body is not left under its final name.
        EXPECT_FALSE(CKFileUtilities::FileExists(target + L".part")) << c.path;
        EXPECT_EQ(CKFileUtilities::FileExists(target), c.result == KDL_OK) << c.path;
        if (c.result == KDL_OK)
        {
            EXPECT_EQ(ktest::ReadBytes(target), "hello world");
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.contentType, L"application/octet-stream");
            // Progress starts with a report of 0 before any byte has arrived and ends with the
            // full 11. The folder test further down counts on that leading 0.
            EXPECT_EQ(r.progress.front(), 0);
            EXPECT_EQ(r.progress.back(), 11);
            // The next case needs an empty place: a leftover file that passes the checks would be
            // reused and report status 0 instead of 200.
            DeleteFileW(target.c_str());
        }
    }
}

// The blocks share one target file and build on each other, so their order matters. The server's
// copy and the local ones differ in content or age, which shows whether a fetch took place.
TEST(CKHttpFileDownload, ReusesAGoodFileAndFetchesAStaleOne)
{
    Fixture f;
    const std::wstring target = f.target / L"hello.txt";
    {
        // right size and checksum: reported at once, never fetched
        ktest::WriteBytes(target, "hello world");
        CKHttpFileDownload d;
        Recorder r;
        d.StartDownload(f.server->Url(L"/hello.txt"), 11, L"2aae6c35c94fcfb415dbe95f408b9ce91ee846ed", &r,
                        L"", f.target.Path());
        ASSERT_TRUE(r.Wait());
        EXPECT_EQ(r.result, KDL_OK);
        // No request was made, so there is no HTTP status to pass on.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.path, target);
    }
    {
        // no checks and written just now: reused
        ktest::WriteBytes(target, "fresh local");
        CKHttpFileDownload d;
        Recorder r;
        d.StartDownload(f.server->Url(L"/hello.txt"), 0, L"", &r, L"", f.target.Path());
        ASSERT_TRUE(r.Wait());
        // The local text is 11 bytes long like the server's, so only its content proves that the
        // file was left alone.
        EXPECT_EQ(ktest::ReadBytes(target), "fresh local");
    }
    // Has to come before the next blocks, which do fetch the file and would put this request into
    // the log.
    EXPECT_EQ(f.Served().find("GET /hello.txt"), std::string::npos);
    {
        // two hours old: fetched again
        KFileHandle h(
            CreateFileW(target.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        // FILETIME counts units of 100 nanoseconds in two 32-bit halves. Joining them lets the
        // subtraction borrow across the halves; two hours are 2 * 3600 * 10000000 = 72000000000
        // units, more than the low half can hold.
        ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
        t.QuadPart -= 2ull * 3600 * 10000000;
        FILETIME old{t.LowPart, t.HighPart};
        ASSERT_TRUE(SetFileTime(h.get(), nullptr, nullptr, &old));
        // The handle was opened without any sharing, so it must be closed before the download can
        // open or replace the file.
        h.reset();
        CKHttpFileDownload d;
        Recorder r;
        d.StartDownload(f.server->Url(L"/hello.txt"), 0, L"", &r, L"", f.target.Path());
        ASSERT_TRUE(r.Wait());
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(ktest::ReadBytes(target), "hello world");
    }
    {
        // wrong size with a checksum: not reused, fetched and checked
        ktest::WriteBytes(target, "hello");
        CKHttpFileDownload d;
        Recorder r;
        d.StartDownload(f.server->Url(L"/hello.txt"), 11, L"2aae6c35c94fcfb415dbe95f408b9ce91ee846ed", &r,
                        L"", f.target.Path());
        ASSERT_TRUE(r.Wait());
        // The local file was written a moment ago, but with a size and checksum given its age does
        // not count: 5 bytes are not 11, so it is fetched.
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(ktest::ReadBytes(target), "hello world");
    }
}

// The name is cut from the URL first and unescaped afterwards, so an escaped separator ends up
// inside the name. "/..%2F..%2Fevil.txt" gives "../../evil.txt", which must be refused before it
// is joined to the target folder.
TEST(CKHttpFileDownload, FileNamesStayInsideTheTargetFolder)
{
    Fixture f;
    CKHttpFileDownload d;
    std::wstring path, type;
    d.Download(f.server->Url(L"/pkg%20one.txt"), path, type, 0, L"", L"", f.target.Path());
    EXPECT_EQ(path, f.target / L"pkg one.txt");
    EXPECT_EQ(ktest::ReadBytes(path), "hello world");

    // Covers both ways into the path: the name taken from the URL and the subfolder given by the
    // caller. A subfolder has to be a single plain name, so "a\b" is refused although it would
    // stay below the target.
    struct Case
    {
        const wchar_t* url;
        const wchar_t* subfolder;
    } refused[] = {
        {L"/..%2F..%2Fevil.txt", L""},
        {L"/..%5Cevil.txt", L""},
        {L"/C%3Aevil.txt", L""},
        {L"/", L""},
        {L"/..", L""},
        {L"/hello.txt", L".."},
        {L"/hello.txt", L"a\\b"},
        {L"/hello.txt", L"c:"},
        {L"/a%2Ab.txt", L""},
    };
    for (const Case& c : refused)
    {
        Recorder r;
        {
            // The refusal is an exception thrown by StartDownload itself on the calling thread, so
            // there is no ending to wait for.
            CKException e = ktest::Raised(
                [&] { d.StartDownload(f.server->Url(c.url), 0, L"", &r, c.subfolder, f.target.Path()); });
            EXPECT_TRUE(e.HasErrorCode(KE_INVALID_PARAMETER)) << c.url;
        }
    }
    // Characters that Windows does not allow in file names; the asterisk is covered above by
    // "/a%2Ab.txt".
    for (const wchar_t* name : {L"a?b.txt", L"a\"b.txt", L"a<b", L"a>b", L"a|b"})
    {
        {
            CKException e = ktest::Raised([&] { CKHttpFileDownload::CheckEntryName(name, L"File name"); });
            EXPECT_TRUE(e.HasErrorCode(KE_INVALID_PARAMETER));
        }
    }
    EXPECT_EQ(CKHttpFileDownload::FileNameFromURL(L"nothing"), L"nothing");
    // Query and fragment are cut off before unescaping. That is why the escaped question mark in
    // the next line survives as part of the name and is left for CheckEntryName to refuse.
    EXPECT_EQ(CKHttpFileDownload::FileNameFromURL(L"http://h/a/pkg.msi?rate=1#x"), L"pkg.msi");
    EXPECT_EQ(CKHttpFileDownload::FileNameFromURL(L"http://h/a/b%3Fc.msi"), L"b?c.msi"); // refused later
}

TEST(CKHttpFileDownload, CancelReportsEveryPendingDownload)
{
    Fixture f;
    Recorder slow, queued;
    CKHttpFileDownloadInfo* a;
    {
        CKHttpFileDownload d;
        // Slowed down so that the download is still in the middle of its body when Cancel is
        // called.
        a = d.StartDownload(f.server->Url(L"/slow/big.bin?rate=300000"), 0, L"", &slow, L"", f.target.Path(),
                            L"a.bin");
        d.StartDownload(f.server->Url(L"/hello.txt"), 0, L"", &queued, L"", f.target.Path(), L"b.bin");
        std::wstring part = a->GetPartFilePath();
        // Waits for the third progress report, so that a part file should exist by then. The
        // outcome is not checked here; the check on the part file decides.
        ktest::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> l(slow.m);
                return slow.progress.size() > 2;
            },
            std::chrono::seconds(4));
        EXPECT_TRUE(CKFileUtilities::FileExists(part));
        d.Cancel();
        // Checked without waiting: the part file must be gone by the time Cancel returns.
        EXPECT_FALSE(CKFileUtilities::FileExists(part));
    }
    // There is no Wait here either. Both endings must have been delivered by the time the
    // downloader has been destroyed, including the one for the second download.
    EXPECT_EQ(slow.ends, 1);
    EXPECT_EQ(slow.result, KDL_CANCELLED);
    EXPECT_EQ(slow.path, L"");
    EXPECT_EQ(queued.ends, 1);
    EXPECT_EQ(queued.result, KDL_CANCELLED);
    EXPECT_FALSE(CKFileUtilities::FileExists(f.target / L"b.bin"));
}

TEST(CKHttpFileDownload, FailuresReachTheCallerAndTheWaiter)
{
    ktest::UpdateSettingsGuard settings; // an icon goes to the shared download folder
    Fixture f;
    {
        // a dropped connection: the error, and the waiter receives it as an exception
        CKHttpFileDownload d;
        Recorder r;
        CKHttpFileDownloadInfo* info =
            d.StartDownload(f.server->Url(L"/reset/big.bin"), 0, L"", &r, L"", f.target.Path());
        ASSERT_TRUE(r.Wait());
        EXPECT_EQ(r.ends, 1);
        // A broken connection is reported through ErrorOccured and not as a result code.
        EXPECT_FALSE(r.error.IsEmpty());
        EXPECT_FALSE(CKFileUtilities::FileExists(f.target / L"big.bin"));
        (void)info;
    }
    {
        CKHttpFileDownload d;
        std::wstring path = L"untouched", type;
        // The synchronous call does not throw when the connection fails; it empties path. The text
        // put in beforehand shows that path was really written.
        d.Download(L"http://127.0.0.1:1/x.bin", path, type, 0, L"", L"", f.target.Path());
        EXPECT_EQ(path, L"");
    }
    XmlNode element(L"program");
    CKProgramConfig web(element, L"en", Web, L""), media(element, L"en", Media, L"");
    EXPECT_EQ(DownloadToTempFile(L"http://127.0.0.1:1/icon.png", web, L"fallback.png"), L"fallback.png");
    // The server could deliver this file, but for a Media program nothing is fetched and the
    // fallback comes back at once.
    EXPECT_EQ(DownloadToTempFile(f.server->Url(L"/hello.txt"), media, L"media.png"), L"media.png");
    // Each time a new file of its own, never one found where the file name would lead.
    const std::wstring icons = CKHttpFileDownload::GetDefaultTargetFolder() + L"\\icons\\";
    CKFileUtilities::BuildDirectory(icons);
    // Both planted files are recent and carry the plain file name, just what an ordinary download
    // without checks would reuse. Their different content would give that away.
    ktest::WriteBytes(icons + L"pkg one.txt", "planted");
    ktest::WriteBytes(CKHttpFileDownload::GetDefaultTargetFolder() + L"\\pkg one.txt", "planted");
    const std::wstring fetched = DownloadToTempFile(f.server->Url(L"/pkg%20one.txt"), web, L"fallback.png");
    const std::wstring again = DownloadToTempFile(f.server->Url(L"/pkg%20one.txt"), web, L"fallback.png");
    for (const std::wstring& path : {fetched, again})
    {
        EXPECT_EQ(path.compare(0, icons.size(), icons), 0) << KWideToUtf8(path);
        // The file name is a 36-character prefix followed by "-pkg one.txt", which is 12
        // characters, so 48 in all. The prefix keeps two fetches of one URL apart.
        EXPECT_EQ(CKFileUtilities::GetFilenameFromPath(path).size(),
                  36u + std::wstring(L"-pkg one.txt").size())
            << KWideToUtf8(path);
        EXPECT_EQ(ktest::ReadBytes(path), "hello world");
        DeleteFileW(path.c_str());
    }
    EXPECT_NE(fetched, again);
    DeleteFileW((icons + L"pkg one.txt").c_str());
    DeleteFileW((CKHttpFileDownload::GetDefaultTargetFolder() + L"\\pkg one.txt").c_str());
}

TEST(CKHttpFileDownload, DownloadsThatWouldNeverEndStop)
{
    Fixture f;
    {
        // A body without end stops at its first byte past the expected size.
        CKHttpFileDownload d;
        Recorder r;
        d.StartDownload(f.server->Url(L"/endless"), 30000, L"", &r, L"", f.target.Path(), L"endless.bin");
        ASSERT_TRUE(r.Wait(std::chrono::minutes(1)));
        EXPECT_EQ(r.ends, 1);
        EXPECT_EQ(r.result, KDL_SIZE_MISMATCH);
        // Too many bytes count as a finished download with a bad result, not as an error, so the
        // error stays empty.
        EXPECT_TRUE(r.error.IsEmpty());
        EXPECT_FALSE(r.progress.empty());
        EXPECT_LE(r.progress.back(), 30000);
        EXPECT_FALSE(CKFileUtilities::FileExists(f.target / L"endless.bin"));
        EXPECT_FALSE(CKFileUtilities::FileExists(f.target / L"endless.bin.part"));
    }
    {
        // A server that falls silent ends the download with an error after the stall limit.
        CKHttpFileDownload d;
        // Set before the start, so that it already applies to the download below.
        d.SetStallLimit(1500);
        Recorder r;
        CKHttpFileDownloadInfo* info =
            d.StartDownload(f.server->Url(L"/stall/big.bin?after=20000"), 2 * 1024 * 1024, L"", &r, L"",
                            f.target.Path(), L"stall.bin");
        ASSERT_TRUE(r.Wait(std::chrono::minutes(1))) << "the stalled download never ended";
        EXPECT_EQ(r.ends, 1);
        EXPECT_FALSE(r.error.IsEmpty());
        // Shows that body bytes had arrived before the silence, which sets this case apart from
        // the one below, where none are sent.
        EXPECT_GE(r.progress.back(), 1);
        EXPECT_FALSE(CKFileUtilities::FileExists(f.target / L"stall.bin"));
        (void)info;
        // Silence right after the headers ends the same way.
        Recorder before;
        // Uses the same downloader again, so it also shows that a stalled download does not keep
        // later ones from running.
        d.StartDownload(f.server->Url(L"/stall/big.bin?after=0"), 0, L"", &before, L"", f.target.Path(),
                        L"s0.bin");
        ASSERT_TRUE(before.Wait(std::chrono::minutes(1)));
        EXPECT_FALSE(before.error.IsEmpty());
    }
}

TEST(CKHttpFileDownload, DownloadsAddedFromManyThreadsAllEndOnce)
{
    Fixture f;
    CKHttpFileDownload d;
    constexpr int kThreads = 4, kEach = 5;
    std::vector<std::unique_ptr<Recorder>> recorders;
    // All recorders exist before the first thread starts, so the vector does not change while the
    // threads read it. They are held by pointer because a Recorder contains a mutex and cannot be
    // moved.
    for (int i = 0; i < kThreads * kEach; ++i)
        recorders.push_back(std::make_unique<Recorder>());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
            {
                // Gives each thread its own block of numbers, so no recorder or file name is used
                // twice: thread 2 with i = 3 gets 13 out of its block 10 to 14.
                int n = t * kEach + i;
                d.StartDownload(f.server->Url(L"/hello.txt"), 11, L"", recorders[n].get(), L"",
                                f.target.Path(), L"f" + std::to_wstring(n) + L".txt");
                Sleep(DWORD(n % 3) * 15); // let the worker run dry now and then
            }
        });
    for (auto& t : threads)
        t.join();
    for (auto& r : recorders)
    {
        ASSERT_TRUE(r->Wait());
        EXPECT_EQ(r->result, KDL_OK);
    }
    // Wait has returned at the first ending of each download; this leaves time for a wrong second
    // one to arrive before the count.
    Sleep(200);
    for (auto& r : recorders)
        EXPECT_EQ(r->ends, 1);
}

// Only the whole names "." and "..", an empty name and separators are refused here. Two dots
// within a longer name do not climb out of a folder, so a plain search for ".." would refuse too
// much.
TEST(CKHttpFileDownload, NamesWithDotsInsideAreFine)
{
    for (const wchar_t* name : {L"setup..v2.msi", L"..hidden", L"a...", L"v1..2"})
        EXPECT_NO_THROW(CKHttpFileDownload::CheckEntryName(name, L"File name")) << KWideToUtf8(name);
    for (const wchar_t* name : {L".", L"..", L"", L"../x", L"..\\x"})
        EXPECT_THROW(CKHttpFileDownload::CheckEntryName(name, L"File name"), CKException)
            << KWideToUtf8(name);
}

TEST(CKHttpFileDownload, APieceThatCannotBeWrittenEndsTheDownloadAsAWriteFailure)
{
    Fixture f;
    // A folder where the part file belongs: the body has nowhere to go.
    ASSERT_TRUE(CreateDirectoryW((f.target / L"big.bin.part").c_str(), nullptr));
    // The zeros match no body here, so if the file were judged after the failed write the result
    // would be a checksum mismatch. The write failure must win with and without a checksum.
    for (const wchar_t* sha1 : {L"", L"0000000000000000000000000000000000000000"})
    {
        CKHttpFileDownload d;
        Recorder r;
        d.StartDownload(f.server->Url(L"/big.bin"), 0, sha1, &r, L"", f.target.Path());
        ASSERT_TRUE(r.Wait());
        Sleep(300);
        EXPECT_EQ(r.ends, 1);
        EXPECT_EQ(r.result, KDL_WRITE_FAILED) << KWideToUtf8(sha1);
        EXPECT_FALSE(CKFileUtilities::FileExists(f.target / L"big.bin"));
    }
}

TEST(CKHttpFileDownload, AFolderPulledAwayMidwayIsAWriteFailureNeverASuccess)
{
    // Another process moves the download folder aside while the body arrives: before the part file
    // is created, or after pieces were written into it (they then land in the moved folder).
    Fixture f;
    struct Case
    {
        size_t atProgress;
        const wchar_t* sha1;
    } cases[] = {{1, L""},
                 {1, L"0000000000000000000000000000000000000000"},
                 {3, L""},
                 {3, L"0000000000000000000000000000000000000000"}};
    for (const Case& c : cases)
    {
        const std::wstring folder = f.target / L"pulled", moved = f.target / L"pulled.moved";
        // Moves the folder from inside the progress callback, which places the move at a known
        // point of the download.
        struct Puller : Recorder
        {
            std::wstring from, to;
            size_t at = 0;
            void DownloadProgress(int64_t received, int64_t total) override
            {
                // The base method takes and releases the mutex itself, so it must run before the
                // lock below; std::mutex cannot be locked twice by one thread.
                Recorder::DownloadProgress(received, total);
                std::lock_guard<std::mutex> l(m);
                // The first report is the 0 before any data, hence the + 1: at = 1 acts on the
                // first report with bytes, at = 3 on the third. Comparing for equality makes it
                // happen once.
                if (received > 0 && progress.size() == at + 1)
                    moved = MoveFileW(from.c_str(), to.c_str()) != FALSE;
            }
            // Within the struct this flag hides the outer string of the same name; r.to is set
            // from the string, while the check after the download reads the flag.
            bool moved = false;
        } r;
        r.from = folder;
        r.to = moved;
        r.at = c.atProgress;
        {
            CKHttpFileDownload d;
            d.StartDownload(f.server->Url(L"/slow/big.bin?rate=4000000"), 0, c.sha1, &r, L"pulled",
                            f.target.Path(), L"out.bin");
            ASSERT_TRUE(r.Wait()) << c.atProgress;
        }
        EXPECT_TRUE(r.moved) << c.atProgress;
        EXPECT_EQ(r.ends, 1);
        EXPECT_EQ(r.result, KDL_WRITE_FAILED) << c.atProgress << " " << KWideToUtf8(c.sha1);
        EXPECT_FALSE(CKFileUtilities::FileExists(folder + L"\\out.bin"));
        EXPECT_FALSE(CKFileUtilities::FileExists(moved + L"\\out.bin"));
        // Both places are cleared for the next case, because MoveFileW fails when the destination
        // already exists.
        ktest::RemoveTreeRaw(folder);
        ktest::RemoveTreeRaw(moved);
    }
}

TEST(CKHttpFileDownload, APartFileLeftOverIsStartedAfresh)
{
    Fixture f;
    // Held open by someone else, the leftover cannot be deleted; it is truncated instead of continued.
    const std::wstring part = f.target / L"hello.txt.part";
    // 29 bytes, longer than the 11 that are fetched: if they were merely overwritten, 18 old bytes
    // would remain after "hello world".
    ktest::WriteBytes(part, "stale bytes of an earlier run");
    // Sharing read and write but not delete is the point: the downloader can open and truncate the
    // file, but can neither delete nor rename it while this handle is open.
    KFileHandle held(CreateFileW(part.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    CKHttpFileDownload d;
    Recorder r;
    d.StartDownload(f.server->Url(L"/hello.txt"), 11, L"", &r, L"", f.target.Path());
    ASSERT_TRUE(r.Wait()); // the final move may fail while the leftover is held; its content is the point
    held.reset();
    const std::wstring got =
        CKFileUtilities::FileExists(f.target / L"hello.txt") ? f.target / L"hello.txt" : part;
    EXPECT_EQ(ktest::ReadBytes(got), "hello world");
}

TEST(CKHttpFileDownload, AnIconFromAStalledServerGivesTheFallback)
{
    Fixture f;
    XmlNode element(L"program");
    CKProgramConfig web(element, L"en", Web, L"");
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(DownloadToTempFile(f.server->Url(L"/stall/big.bin"), web, L"fallback.png", 2000),
              L"fallback.png");
    // In milliseconds, with ample room above the 2000 passed in, so a busy machine does not fail
    // the test while a real hang does.
    EXPECT_LT(GetTickCount64() - start, 20000u);
}

TEST(CKHttpFileDownload, AnInterruptedDownloadResumesWhereItStopped)
{
    Fixture f;
    std::string body(1536 * 1024, '\0');
    // Neighbouring bytes differ, for example 30 at index 1 and 61 at index 2, so a rest joined at
    // a slightly wrong offset fails the comparison.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char((i * 7919) >> 8);
    struct Case
    {
        const char* what;
        bool changeOnServer; // the server's copy changes between the runs: its ETag no longer matches
    };
    for (const Case c : {Case{"same file", false}, Case{"changed file", true}})
    {
        SCOPED_TRACE(c.what);
        // Each case has its own file name, so the second finds no files left by the first.
        const std::wstring name = c.changeOnServer ? L"changed.bin" : L"same.bin";
        ktest::WriteBytes(f.site / name, body);
        // The first answer stops after a third of the file, and the client gives up waiting.
        const std::wstring url =
            f.server->Url(L"/dropfirst/" + name + L"?after=" + std::to_wstring(body.size() / 3));
        std::wstring part, resume;
        int64_t handed = -1;
        {
            // The block destroys the first downloader before its files are examined, so the second
            // run can only go by what is on disk.
            CKHttpFileDownload download;
            download.SetStallLimit(1500);
            Recorder r;
            CKHttpFileDownloadInfo* info =
                download.StartDownload(url, int64_t(body.size()), L"", &r, L"", f.target.Path(), name);
            part = info->GetPartFilePath();
            resume = info->GetResumeFilePath();
            ASSERT_TRUE(r.Wait());
            EXPECT_NE(r.result, KDL_OK);
            std::lock_guard<std::mutex> l(r.m);
            handed = r.progress.empty() ? -1 : r.progress.back();
        }
        // Unlike a cancelled download, an interrupted one keeps its part file, along with the
        // resume file the next run needs.
        ASSERT_TRUE(CKFileUtilities::FileExists(part));
        ASSERT_TRUE(CKFileUtilities::FileExists(resume));
        // Every byte the client was handed before it gave up was kept. How much that is depends on the
        // platform, which holds back what its pending read got, and that read grows with the pace.
        const int64_t kept = int64_t(CKFileUtilities::GetFileSize(part));
        ASSERT_GT(kept, 0);
        EXPECT_EQ(kept, handed);
        ASSERT_LE(kept, int64_t(body.size() / 3));

        std::string served = body;
        if (c.changeOnServer)
        {
            // Changes 384 of the 1572864 bytes and keeps the length, so the size cannot reveal it.
            // Byte 0 is among them and lies in the part already kept, so old bytes joined to a new
            // rest would fail the checksums.
            for (size_t i = 0; i < served.size(); i += 4096)
                served[i] = char(served[i] ^ 0x5A);
            ktest::WriteBytes(f.site / name, served);
        }
        ktest::WriteBytes(f.site / L"sums.txt", served);
        const CKChecksums sums = CKFileDigest::OfFile(f.site / L"sums.txt", CKChecksums(L"", L"both"));
        CKHttpFileDownload download;
        Recorder r;
        // Same URL and same name as before, which leads this run to the files left by the first.
        download.StartDownload(url, int64_t(served.size()), sums, &r, L"", f.target.Path(), name);
        ASSERT_TRUE(r.Wait());
        EXPECT_EQ(r.result, KDL_OK);
        EXPECT_EQ(ktest::ReadBytes(f.target / name), served);
        EXPECT_FALSE(CKFileUtilities::FileExists(part));
        EXPECT_FALSE(CKFileUtilities::FileExists(resume));
        // The second run asked for the rest, conditional on the first answer's ETag.
        const std::string log = f.Served();
        EXPECT_NE(log.find("Range=bytes=" + std::to_string(kept) + "-"), std::string::npos) << log;
        std::printf("%s: first run kept %lld of %lld bytes; the second fetched %lld\n", c.what,
                    static_cast<long long>(kept), static_cast<long long>(served.size()),
                    static_cast<long long>(c.changeOnServer ? int64_t(served.size())
                                                            : int64_t(served.size()) - kept));
    }
}

TEST(CKHttpFileDownload, IconsFromHostileServersEndInTimeWithTheFallback)
{
    Fixture f;
    ktest::WriteBytes(f.site / L"icon.png", std::string(4096, 'i'));
    ktest::WriteBytes(f.site / L"huge.png", ktest::ReadBytes(KTEST_FIXTURE("../KGUILib/fixtures/huge.png")));
    XmlNode element(L"program");
    CKProgramConfig web(element, L"en", Web, L"");
    struct Case
    {
        const char* what;
        std::wstring path;
        bool fetched;
    };
    const Case cases[] = {
        {"a body without end is cut at the size limit", L"/endless", false},
        {"a trickle ends at the deadline", L"/slow/icon.png?rate=1", false},
        // Fetched: its size is fine, and the picture's own size is refused when it is decoded.
        {"a huge picture in a small file", L"/huge.png", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ULONGLONG start = GetTickCount64();
        // The 30000 alone would exceed the 15 seconds allowed below, so a trickle can only pass
        // through the 3000 deadline.
        const std::wstring got = DownloadToTempFile(f.server->Url(c.path), web, L"fallback.png", 30000, 3000);
        EXPECT_LT(GetTickCount64() - start, 15000u); // a hang guard; the deadline is 3 s
        EXPECT_EQ(got != L"fallback.png", c.fetched) << KWideToUtf8(got);
        if (got != L"fallback.png")
        {
            EXPECT_LE(CKFileUtilities::GetFileSize(got), uint64_t(CKHttpFileDownload::IconSizeLimit));
            DeleteFileW(got.c_str());
        }
    }
}

TEST(CKHttpFileDownload, ACancelWhileTheEndIsJudgedEndsAsCancelled)
{
    // The cancel lands after the whole body arrived but before the end is judged: pieces still
    // queued are dropped by it, so judging the part file would report a corrupted download, or with
    // a size only move a short file into place as a success.
    Fixture f;
    const int64_t size = 2 * 1024 * 1024;
    // The correct checksum of big.bin: nothing but the cancel can keep the first case from ending
    // as KDL_OK.
    const CKChecksums sha1(L"2E4EAB0E0F676A4AF4EE73BF9C45C9A88D8E356F"); // big.bin
    struct Case
    {
        const wchar_t* name;
        int64_t size;
        CKChecksums expected;
    } cases[] = {{L"checksum.bin", size, sha1},
                 {L"size.bin", size, CKChecksums()},
                 {L"neither.bin", 0, CKChecksums()}};
    for (const Case& c : cases)
    {
        // The recorder and the event are declared before the downloader and therefore destroyed
        // after it, since its callbacks and hook refer to them.
        Recorder r;
        KHandle atEnd(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        CKHttpFileDownload d;
        // Holds the download between the last byte and the verdict: it signals the test, then
        // waits until the cancel has closed the download. Cancel must therefore close it before
        // waiting for it to end, or both would sit here for up to 30 seconds.
        d.SetEndHook([&](CKHttpFileDownloadInfo& info) {
            SetEvent(atEnd.get());
            ktest::WaitUntil([&] { return info.IsClosed(); }, std::chrono::seconds(30));
        });
        CKHttpFileDownloadInfo* info =
            d.StartDownload(f.server->Url(L"/big.bin"), c.size, c.expected, &r, L"", f.target.Path(), c.name);
        const std::wstring part = info->GetPartFilePath();
        ASSERT_EQ(WaitForSingleObject(atEnd.get(), 60000), WAIT_OBJECT_0) << c.name;
        d.Cancel();
        ASSERT_TRUE(r.Wait()) << c.name;
        EXPECT_EQ(r.ends, 1) << c.name;
        EXPECT_EQ(r.result, KDL_CANCELLED) << c.name;
        EXPECT_FALSE(CKFileUtilities::FileExists(f.target / c.name)) << c.name;
        EXPECT_FALSE(CKFileUtilities::FileExists(part)) << c.name;
    }
}
