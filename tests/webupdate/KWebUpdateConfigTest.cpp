/*
 * Runs CKWebUpdateConfig against a local HTTP server and checks what reaches its callback. Config
 * builds a small document, Signed signs it with the development key, and Site puts good and bad
 * variants into the served folder. A download ends in a Recorder, and Same compares the recorded
 * text with the form Verified computes; a failed download is expected as exactly one empty text, a
 * cancelled one as silence. Other tests call GetResponseXML directly, without a server. The log
 * file, the registry address and the accepted serial are shared state, so tests read the log from
 * a remembered position and hold guards for the other two.
 */
#include "KTestErrors.h"
#include "KErrorCodes.h"
#include "KException.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KHTTPClient.h"
#include "KInstallConfig.h"
#include "KLog.h"
#include "KLogging.h"
#include "KRegistry.h"
#include "KTestHttpServer.h"
#include "KTestSupport.h"
#include "KTestUpdateSettings.h"
#include "KUpdateServerURL.h"
#include "KUpdateSigner.h"
#include "KUpdateSerial.h"
#include "KWebUpdateConfig.h"
#include "KXMLRSig.h"
#include "KXmlPath.h"
#include "KTestText.h"
#include "KTestWait.h"
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>

using ktest::Replace;

namespace
{
// The process logs its errors to a file of its own, so that a test can find what was logged.
class LogFileEnvironment : public ::testing::Environment
{
public:
    // The process id keeps the logs of test processes running side by side apart. GetTempPathW
    // ends its result with a backslash, so the name is appended directly.
    static std::wstring File()
    {
        wchar_t tmp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, tmp);
        return std::wstring(tmp) + L"KTestWebUpdate-" + std::to_wstring(GetCurrentProcessId()) + L".log";
    }

    void SetUp() override
    {
        // The configuration is read once, at the first log call; processes beside this one write the
        // same key with their own file.
        KHandle mutex(CreateMutexW(nullptr, FALSE, L"KTestWebUpdateLogConfig"));
        // Held from the first SetValue until the key is deleted again. Otherwise another process
        // could put in its own file name before Init reads the key, or delete the key halfway
        // through.
        WaitForSingleObject(mutex.get(), INFINITE);
        CKLogging::SetApplicationName(kApp);
        const std::wstring key = CKLogConfig::RegistryKey(kApp);
        CKRegistry::SetValue(key, L"FileLogLevel", DWORD(KLOG_ERROR));
        CKRegistry::SetValue(key, L"EventLogLevel", DWORD(KLOG_NONE));
        CKRegistry::SetValue(key, L"File", File());
        CKLogging::Init();
        CKRegistry::DeleteRecursively(key);
        ReleaseMutex(mutex.get());
    }
    void TearDown() override { DeleteFileW(File().c_str()); }

private:
    static constexpr const wchar_t* kApp = L"KTestWebUpdate";
};
::testing::Environment* const g_logEnvironment = ::testing::AddGlobalTestEnvironment(new LogFileEnvironment);

// Returns the whole log so far, or nothing if no file exists yet. Callers note its size before the
// step under test and look only at the text after that point.
std::wstring LogText()
{
    if (!CKFileUtilities::FileExists(LogFileEnvironment::File()))
        return std::wstring();
    return CKFileUtilities::ReadTextFile(LogFileEnvironment::File());
}

// Records every notification.
class Recorder : public CKWebUpdateConfigCallback
{
public:
    // The text is stored before the optional throw, so a notification that raises is still
    // counted.
    void OnConfigDownloaded(const std::wstring& xml) override
    {
        {
            std::lock_guard<std::mutex> l(m_lock);
            texts.push_back(xml);
        }
        if (raise)
            throw CKException(L"callee failed", KE_UNDEFINED, L"test", 0, L"Recorder");
    }
    // Waits for the first notification; false when none came.
    bool Wait()
    {
        return ktest::WaitUntil(
            [&] {
                // The lock is taken for a single look and released between polls, so that a
                // notification can get in while the test is waiting.
                std::lock_guard<std::mutex> l(m_lock);
                return !texts.empty();
            },
            std::chrono::minutes(1));
    }
    // The notifications so far, after a pause in which a second one would have arrived.
    std::vector<std::wstring> Settled()
    {
        // A count taken at once could miss a second notification still on its way. The same pause
        // serves the tests that expect silence, where an empty result means nothing came within
        // half a second.
        Sleep(500);
        std::lock_guard<std::mutex> l(m_lock);
        return texts;
    }

    // Read outside the lock in the callback, so it has to be set before the download starts.
    bool raise = false;

private:
    std::mutex m_lock;
    std::vector<std::wstring> texts;
};

// A synchronous GET, for asking the test server what it served.
class Fetch : public CKHTTPClient::CHTTPCallback
{
public:
    static std::string Get(const std::wstring& url)
    {
        // The callback object is declared before the client and so destroyed after it. An error or
        // a timeout gives an empty string, the same as an empty body.
        Fetch f;
        CKHTTPClient client;
        client.Init(false, CKHTTPClient::UserAgent);
        client.SendRequest(L"GET", url, L"", nullptr, L"", &f);
        ktest::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> l(f.m_lock);
                return f.m_finished;
            },
            std::chrono::minutes(1));
        std::lock_guard<std::mutex> l(f.m_lock);
        return std::string(f.m_body.begin(), f.m_body.end());
    }
    // An error has to finish the request too, or Get would sit out its full minute.
    void ErrorOccured(const CKException&) override { Finish({}); }
    void ResponseReceived(DWORD, const KBytes& body) override { Finish(body); }
    bool PartialDataReceived(const KBytes&) override { return false; }
    void HeadersAvailable(DWORD, const KHeaderMap&) override {}

private:
    void Finish(const KBytes& body)
    {
        // Body and flag change under one lock, so whoever sees the flag set also sees the complete
        // body.
        std::lock_guard<std::mutex> l(m_lock);
        m_body = body;
        m_finished = true;
    }
    std::mutex m_lock;
    bool m_finished = false;
    KBytes m_body;
};

// The tag becomes the program id, which makes each test document distinct: a text delivered from
// the wrong file does not compare equal.
std::wstring Config(const std::wstring& tag)
{
    return L"<setupconfig>\r\n"
           L"  <updateserver configurl=\"\"/>\r\n"
           L"  <programs>\r\n"
           L"    <program id=\"" +
           tag +
           L"\" version=\"1.0.0.0\"><name>Phone &amp; PC</name></program>\r\n"
           L"  </programs>\r\n"
           L"</setupconfig>\r\n";
}

std::wstring Signed(const std::wstring& xml)
{
    return CKUpdateSigner::SignXml(xml, CKUpdateSigner::ReadBytes(KTEST_BUILT("devkeys/update-signing.key")));
}

// What the client hands on for a signed text: the checked tree, without its signature, written
// without line breaks.
std::wstring Verified(const std::wstring& signedText)
{
    // Expects a signed text: there must be a programs element with at least one signature child,
    // because the first one is taken without a check. Comparing with the raw file would not work,
    // since line breaks and signature are gone from the delivered text.
    XmlNode root;
    XmlParseSettings settings = XmlParseSettings::Trimmed();
    root.Load(signedText, settings);
    XmlNode* programs = SelectNode(&root, L"programs");
    programs->RemoveChild(programs->GetChildren(L"signature").front());
    XmlWriteSettings compact;
    compact.lineBreaks = false;
    return root.GetXml(compact);
}

// Writes no byte-order mark; a test that wants one puts the bytes in front itself.
KBytes Utf8(const std::wstring& text)
{
    std::string s = KWideToUtf8(text);
    return KBytes(s.begin(), s.end());
}

// A served folder with one file of each kind: signed, tampered, unsigned, and signed files under
// the names the address rules produce.
struct Site
{
    ktest::TempDir dir;
    // Members are initialized in the order they are declared, so this text has to stay above
    // tampered, which is made from it.
    std::wstring good = Signed(Config(L"good"));
    std::wstring folderFile = Signed(Config(L"folder"));
    std::wstring namedFile = Signed(Config(L"named"));
    // Changed after signing, so the file still carries a signature, but one that no longer
    // matches. That is a different failure from the unsigned file, which has none.
    std::wstring tampered = Replace(good, L"version=\"1.0.0.0\"", L"version=\"9.0.0.0\"");
    std::wstring unsignedText = Config(L"unsigned");
    std::wstring big;

    Site()
    {
        CKFileUtilities::BuildDirectory(dir / L"cfg");
        CKUpdateSigner::WriteUtf8File(dir / L"good.xml", good);
        // The name the client is expected to append when the registry holds only a folder address.
        CKUpdateSigner::WriteUtf8File(dir / L"cfg\\internetupdate.xml", folderFile);
        CKUpdateSigner::WriteUtf8File(dir / L"cfg\\named.xml", namedFile);
        CKUpdateSigner::WriteUtf8File(dir / L"tampered.xml", tampered);
        CKUpdateSigner::WriteUtf8File(dir / L"unsigned.xml", unsignedText);
        // Large enough that a trickled answer is still running when the test cancels it.
        big = Config(L"big");
        // The padding goes in before signing and just ahead of the closing root tag, outside the
        // programs element.
        big.insert(big.find(L"</setupconfig>"), L"<padding>" + std::wstring(20000, L'x') + L"</padding>\r\n");
        big = Signed(big);
        CKUpdateSigner::WriteUtf8File(dir / L"big.xml", big);
    }
};

// Exactly one notification with the expected text; the texts are long, so a mismatch shows their starts.
::testing::AssertionResult Same(const std::vector<std::wstring>& got, const std::wstring& signedText)
{
    // An empty argument stands for a failed download and is compared as it is, since Verified
    // could not parse it. An expected failure is therefore one notification with an empty text,
    // not the absence of one.
    const std::wstring expected = signedText.empty() ? signedText : Verified(signedText);
    if (got.size() == 1 && got[0] == expected)
        return ::testing::AssertionSuccess();
    auto start = [](const std::wstring& t) {
        return "\"" + KWideToUtf8(t.substr(0, 160)) + "\" (" + std::to_string(t.size()) + " chars)";
    };
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    r << got.size() << " notification(s), expected one with " << start(expected) << ":";
    for (const std::wstring& t : got)
        r << "\n  " << start(t);
    return r;
}
} // namespace

TEST(CKWebUpdateConfig, TheEmbeddedCertificateIsTheDevelopmentKeys)
{
    // The tests sign with the development key; the program must carry the matching certificate.
    const std::wstring xml = Signed(Config(L"x"));
    // If key and certificate did not belong together, the other tests that expect an accepted text
    // would fail as well; this one names the cause.
    EXPECT_EQ(CKWebUpdateConfig::GetResponseXML(Utf8(xml), L"http://h/x.xml"), Verified(xml));
}

TEST(CKWebUpdateConfig, GetResponseXML)
{
    const std::wstring good = Signed(Config(L"p"));
    // EF BB BF is the UTF-8 byte-order mark, and FF FE below is the one for little-endian UTF-16.
    // The same text is offered with and without a mark in both encodings, and the result has to be
    // identical.
    KBytes withMark = {0xEF, 0xBB, 0xBF};
    KBytes utf8 = Utf8(good);
    withMark.insert(withMark.end(), utf8.begin(), utf8.end());
    KBytes utf16 = {0xFF, 0xFE};
    CKFileUtilities::StringToFileContent(good, utf16, KENC_UTF16LE, false);
    KBytes utf16NoMark;
    CKFileUtilities::StringToFileContent(good, utf16NoMark, KENC_UTF16LE, false);

    struct Case
    {
        const char* what;
        KBytes body;
        int expected; // 0: the text comes back; otherwise the error raised
    } cases[] = {
        {"plain", utf8, 0},
        {"utf-8 with mark", withMark, 0},
        {"utf-16 with mark", utf16, 0},
        {"utf-16 without mark", utf16NoMark, 0},
        {"attribute changed", Utf8(Replace(good, L"version=\"1.0.0.0\"", L"version=\"1.0.0.1\"")),
         KE_UPDATE_CONFIG_CORRUPTED},
        {"unsigned", Utf8(Config(L"p")), KE_SIGNATURE_MISSING},
        {"no programs", Utf8(L"<setupconfig><other/></setupconfig>"), KE_SIGNATURE_ELEMENT_MISSING},
        {"empty", KBytes(), -1},
    };
    // The bodies are handed in directly. The address matters because it must turn up in the error
    // description of the corrupted case.
    const std::wstring url = L"http://127.0.0.1:1/where/internetupdate20.xml";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        try
        {
            std::wstring text = CKWebUpdateConfig::GetResponseXML(c.body, url);
            // Getting here means nothing was raised, which is right only for a 0 entry; for the
            // others this line reports the missing error.
            EXPECT_EQ(c.expected, 0);
            EXPECT_EQ(text, Verified(good));
        }
        catch (const CKException& e)
        {
            // A positive entry demands exactly that code. The empty body has -1, which accepts
            // whatever CKException comes, and a 0 entry fails in the branch below because nothing
            // should have been raised.
            if (c.expected > 0)
                EXPECT_TRUE(e.HasErrorCode(c.expected)) << KWideToUtf8(e.GetFullDescription());
            else
                EXPECT_NE(c.expected, 0) << KWideToUtf8(e.GetFullDescription());
            if (c.expected == KE_UPDATE_CONFIG_CORRUPTED)
            {
                // Someone reading the error has to learn which file was refused, so both the
                // message and the full address line are required.
                const std::wstring d = e.GetDescription(CKException::DESC_ALL_ENTRIES);
                EXPECT_NE(d.find(L"Update config was corrupted."), std::wstring::npos) << KWideToUtf8(d);
                EXPECT_NE(d.find(L"\tURL:\t" + url + L"\n"), std::wstring::npos) << KWideToUtf8(d);
            }
        }
    }
}

TEST(CKWebUpdateConfig, AddressByPrecedence)
{
    Site site;
    ktest::HttpServer server({site.dir.Path()});
    ktest::UpdateURLGuard urlGuard;

    // The built-in address: the build's host and the fixed path.
    const std::wstring builtIn = std::wstring(L"http://") + KUPDATE_SERVER_HOST +
                                 L"/files/support/cirrus/phones/software/internetupdate20.xml";
    // Nothing is set in the registry at this point, so the lookup falls back to the built-in
    // address.
    EXPECT_EQ(CKWebUpdateConfig::GetUpdateServerXMLURLFromRegistry(), builtIn);
    {
        CKWebUpdateConfig config(true, CKHTTPClient::UserAgent);
        Recorder r;
        EXPECT_EQ(config.StartConfigDownload(&r, L""), builtIn);
        // That server is not reachable from a test; the request was on its way.
        config.CancelConfigDownload();
        EXPECT_TRUE(r.Settled().empty());
    }

    // The order is: given address, then registry, then built-in. A registry address ending in a
    // slash gets a file name appended, so "/cfg/" becomes "/cfg/internetupdate.xml". A given
    // address is used unchanged, so the same "/cfg/" is requested as a folder and delivers the
    // empty text.
    struct Case
    {
        const char* what;
        std::wstring registry; // empty: not set
        std::wstring given;
        std::wstring used;     // the address requested
        std::wstring expected; // the text delivered
    } cases[] = {
        {"registry folder", server.Url(L"/cfg/"), L"", server.Url(L"/cfg/internetupdate.xml"),
         site.folderFile},
        {"registry file", server.Url(L"/cfg/named.xml"), L"", server.Url(L"/cfg/named.xml"), site.namedFile},
        {"given folder as it is", server.Url(L"/cfg/"), server.Url(L"/cfg/"), server.Url(L"/cfg/"), L""},
        {"given wins", server.Url(L"/cfg/"), server.Url(L"/good.xml"), server.Url(L"/good.xml"), site.good},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        urlGuard.Set(c.registry);
        CKWebUpdateConfig config(true, CKHTTPClient::UserAgent);
        Recorder r;
        EXPECT_EQ(config.StartConfigDownload(&r, c.given), c.used);
        ASSERT_TRUE(r.Wait());
        EXPECT_TRUE(Same(r.Settled(), c.expected));
    }
    // Every address reached the server as chosen.
    const std::string log = Fetch::Get(server.Url(L"/log"));
    EXPECT_NE(log.find("GET /cfg/internetupdate.xml HTTP/1.1"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /cfg/named.xml HTTP/1.1"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /cfg/ HTTP/1.1"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /good.xml HTTP/1.1"), std::string::npos) << log;
}

TEST(CKWebUpdateConfig, OneNotificationPerDownload)
{
    Site site;
    ktest::HttpServer server({site.dir.Path()});
    // The failures are of three kinds: error statuses, bodies that do not pass the signature
    // check, and connections refused or broken off. The callee sees them alike, as one empty text.
    struct Case
    {
        const char* what;
        std::wstring url;
        std::wstring expected;
    } cases[] = {
        {"signed", server.Url(L"/good.xml"), site.good},
        {"not found", server.Url(L"/status/404"), L""},
        {"missing file", server.Url(L"/nothing.xml"), L""},
        {"server error", server.Url(L"/status/500"), L""},
        {"tampered", server.Url(L"/tampered.xml"), L""},
        {"unsigned", server.Url(L"/unsigned.xml"), L""},
        {"connection refused", L"http://127.0.0.1:1/internetupdate20.xml", L""},
        {"cut off", server.Url(L"/reset/good.xml"), L""},
    };
    // One object for all of them, as the program uses it.
    CKWebUpdateConfig config(true, CKHTTPClient::UserAgent);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Recorder r;
        EXPECT_EQ(config.StartConfigDownload(&r, c.url), c.url);
        ASSERT_TRUE(r.Wait());
        EXPECT_TRUE(Same(r.Settled(), c.expected));
    }
}

TEST(CKWebUpdateConfig, TamperedFileIsLoggedWithItsAddress)
{
    Site site;
    ktest::HttpServer server({site.dir.Path()});
    // The file also holds errors of earlier tests, so only what is added from here on is searched.
    const size_t before = LogText().size();
    CKWebUpdateConfig config(true, CKHTTPClient::UserAgent);
    Recorder r;
    const std::wstring url = server.Url(L"/tampered.xml");
    config.StartConfigDownload(&r, url);
    ASSERT_TRUE(r.Wait());
    EXPECT_TRUE(Same(r.Settled(), L""));

    const std::wstring logged = LogText().substr(before);
    const size_t message = logged.find(L"Update config was corrupted.");
    ASSERT_NE(message, std::wstring::npos) << KWideToUtf8(logged);
    // Within the same ERROR entry as the message.
    const size_t entry = logged.rfind(L"[ERROR", message);
    ASSERT_NE(entry, std::wstring::npos) << KWideToUtf8(logged);
    const size_t next = logged.find(L"[ERROR", message);
    const size_t at = logged.find(L"URL:\t" + url, entry);
    // If this is the last entry, next is npos, the largest size_t, so an address found anywhere
    // after the entry's head passes. Otherwise it must come before the next entry begins.
    EXPECT_TRUE(at != std::wstring::npos && at < next) << KWideToUtf8(logged);
}

TEST(CKWebUpdateConfig, CancelWhileRunningDeliversNothing)
{
    Site site;
    ktest::HttpServer server({site.dir.Path()});
    // Declared outside the block so that it outlives the client and can be checked once more after
    // the client is destroyed.
    Recorder r;
    {
        CKWebUpdateConfig config(true, CKHTTPClient::UserAgent);
        // About 20 KB at 100 bytes a second: still running for minutes.
        config.StartConfigDownload(&r, server.Url(L"/slow/big.xml?rate=100"));
        // Waits until the server has logged the request, so that the cancel meets a running
        // download and not one still being set up. After 500 tries the loop gives up and the test
        // goes on.
        for (int i = 0; i < 500 && Fetch::Get(server.Url(L"/log")).find("/slow/big.xml") == std::string::npos;
             ++i)
            Sleep(20);

        // A cancel that waited for the body would still be running long after this.
        KHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        // Cancelling on a thread of its own lets the test time it. The body needs about 20,000 /
        // 100 = 200 seconds, so a cancel that waited for its end would miss the 60-second limit.
        std::thread cancel([&] {
            config.CancelConfigDownload();
            SetEvent(done.get());
        });
        EXPECT_EQ(WaitForSingleObject(done.get(), 60000), WAIT_OBJECT_0);
        cancel.join();
        EXPECT_TRUE(r.Settled().empty());

        // The object can start again after a cancel.
        Recorder again;
        config.StartConfigDownload(&again, server.Url(L"/good.xml"));
        ASSERT_TRUE(again.Wait());
        EXPECT_TRUE(Same(again.Settled(), site.good));
    }
    EXPECT_TRUE(r.Settled().empty());
}

TEST(CKWebUpdateConfig, DestroyingWhileRunningDeliversNothing)
{
    Site site;
    ktest::HttpServer server({site.dir.Path()});
    Recorder r;
    {
        CKWebUpdateConfig config(true, CKHTTPClient::UserAgent);
        config.StartConfigDownload(&r, server.Url(L"/slow/big.xml?rate=100"));
        // Leaves time for the request to start. The answer needs over three minutes at this rate,
        // so the destructor meets it unfinished.
        Sleep(200);
    }
    // The recorder outlives the client, so a notification sent during or after destruction would
    // show up here. Not even the empty text of a failure is expected.
    EXPECT_TRUE(r.Settled().empty());
}

TEST(CKWebUpdateConfig, ANewStartSupersedesTheRunningDownload)
{
    Site site;
    ktest::HttpServer server({site.dir.Path()});
    CKWebUpdateConfig config(true, CKHTTPClient::UserAgent);
    Recorder first, second;
    // The first answer would arrive before the second one's: it must not pass for it.
    config.StartConfigDownload(&first, server.Url(L"/slow/good.xml?rate=500"));
    Sleep(200);
    config.StartConfigDownload(&second, server.Url(L"/slow/big.xml?rate=8000"));
    ASSERT_TRUE(second.Wait());
    // The second recorder must hold the large file, which shows that the earlier answer was not
    // delivered in its place. The first gets nothing at all: being superseded is treated like a
    // cancel, not like a failure.
    EXPECT_TRUE(Same(second.Settled(), site.big));
    EXPECT_TRUE(first.Settled().empty());
}

TEST(CKWebUpdateConfig, ACalleeThatRaisesIsStillNotifiedOnce)
{
    Site site;
    ktest::HttpServer server({site.dir.Path()});
    struct Case
    {
        const char* what;
        std::wstring url;
        std::wstring expected;
    } cases[] = {
        {"signed", server.Url(L"/good.xml"), site.good},
        {"connection refused", L"http://127.0.0.1:1/internetupdate20.xml", L""},
    };
    CKWebUpdateConfig config(true, CKHTTPClient::UserAgent);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Recorder r;
        // If the callee's exception were taken for a failed download, a second, empty notification
        // would follow. The refused connection checks the same for the error path, where the one
        // notification is already the empty text.
        r.raise = true;
        config.StartConfigDownload(&r, c.url);
        ASSERT_TRUE(r.Wait());
        EXPECT_TRUE(Same(r.Settled(), c.expected));
    }
}

TEST(CKWebUpdateConfig, StartErrorsReachTheCallerAndNothingElse)
{
    CKWebUpdateConfig config(true, CKHTTPClient::UserAgent);
    Recorder r;
    {
        // An address that cannot be used is reported by an exception from the start call itself.
        // The callback stays silent, so the caller does not hear of the same failure twice.
        CKException e = ktest::Raised([&] { config.StartConfigDownload(&r, L"not a url"); });
        EXPECT_TRUE(e.HasErrorCode(KE_UNDEFINED)) << KWideToUtf8(e.GetFullDescription());
    }
    EXPECT_TRUE(r.Settled().empty());
}

namespace
{
// Escapes keep the literal independent of the encoding of the source file. The letters lie outside
// ASCII and take two bytes each in UTF-8, for example U+00E4 as C3 A4, so decoding with the wrong
// code page would change them.
const wchar_t* const kIntlConfig =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    L"<setupconfig>\r\n"
    L"  <programs>\r\n"
    L"    <program id=\"A\" name=\"Ger\u00e4temanager \u00fc\" version=\"1.0\" hidden=\"true\">\r\n"
    L"      <resources>\r\n"
    L"        <resourceText id=\"name\" lang=\"de\" text=\"Ger\u00e4temanager f\u00fcr \u00c4rzte\"/>\r\n"
    L"        <resourceText id=\"name\" lang=\"ar\" text=\"\u0645\u062f\u064a\u0631 "
    L"\u0627\u0644\u0647\u0627\u062a\u0641\"/>\r\n"
    L"      </resources>\r\n"
    L"    </program>\r\n"
    L"  </programs>\r\n"
    L"</setupconfig>\r\n";

// True when f raises a record with the code.
template <typename F> bool Raises(F f, int code)
{
    // The result is false both when nothing is raised and when the CKException has another code.
    // Exceptions of other types pass through to the test.
    try
    {
        f();
    }
    catch (const CKException& e)
    {
        return e.HasErrorCode(code);
    }
    return false;
}

// The merge as the main dialog does it: the handed text, as programs of web origin.
std::unique_ptr<CKInstallConfig> Merged(const std::wstring& text)
{
    auto config = std::make_unique<CKInstallConfig>();
    config->AddProgramConfigs(text, Web, true, L"");
    return config;
}

// Moves the remembered serial aside for one test (under the settings lock of UpdateURLGuard).
struct SerialGuard
{
    // First member, so it is built first and destroyed last: the serial is saved, removed and put
    // back while the lock is held.
    ktest::UpdateURLGuard lock;
    // Stays unset when there was no value, which lets the destructor tell that from an empty one.
    std::optional<std::wstring> saved;
    SerialGuard()
    {
        if (CKRegistry::Exists(kUpdateManagerKey, std::wstring(CKUpdateSerial::ValueName)))
            saved = CKRegistry::GetStringValue(kUpdateManagerKey, CKUpdateSerial::ValueName, std::wstring());
        // Starts the test without a remembered serial; a higher one left on the machine would make
        // the first file be refused.
        CKRegistry::Delete(kUpdateManagerKey, std::wstring(CKUpdateSerial::ValueName));
    }
    ~SerialGuard()
    {
        // Removes what the test stored. If there was no value before, none is left behind.
        CKRegistry::Delete(kUpdateManagerKey, std::wstring(CKUpdateSerial::ValueName));
        if (saved)
            CKRegistry::SetValue(kUpdateManagerKey, CKUpdateSerial::ValueName, *saved);
    }
};
} // namespace

TEST(CKWebUpdateConfig, NamesInAnyScriptArriveIntact)
{
    // Served exactly as the signing tool writes it: UTF-8 without a byte-order mark.
    ktest::TempDir dir;
    const std::wstring signedText = Signed(kIntlConfig);
    CKUpdateSigner::WriteUtf8File(dir / L"intl.xml", signedText);
    // The premise of the test: the client has to recognize the encoding without the help of a
    // mark.
    ASSERT_NE(ktest::ReadBytes(dir / L"intl.xml").substr(0, 3), "\xEF\xBB\xBF");
    ktest::HttpServer server({dir.Path()});
    CKWebUpdateConfig config(true, CKHTTPClient::UserAgent);
    Recorder r;
    config.StartConfigDownload(&r, server.Url(L"/intl.xml"));
    ASSERT_TRUE(r.Wait());
    const std::vector<std::wstring> texts = r.Settled();
    // Fatal, because the next lines index the first text.
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_FALSE(texts[0].empty()) << "the signature did not verify";
    // By now the names have gone through signing, the UTF-8 file, the transfer, the check,
    // rewriting and parsing again, so a loss at any of these steps shows below.
    auto merged = Merged(texts[0]);
    CKProgramConfig* program = merged->GetLatestProgramConfigByID(L"A");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetName(), L"Ger\u00e4temanager \u00fc");
    EXPECT_EQ(program->GetResourceText(L"name", L"de", false), L"Ger\u00e4temanager f\u00fcr \u00c4rzte");
    EXPECT_EQ(program->GetResourceText(L"name", L"ar", false),
              L"\u0645\u062f\u064a\u0631 \u0627\u0644\u0647\u0627\u062a\u0641");
}

TEST(CKWebUpdateConfig, WhiteSpaceThatKeepsTheSignatureChangesNothingMerged)
{
    const std::wstring good = Signed(kIntlConfig);
    // Spaces are added after signing, at the end of hidden and id and at the start of lang. If
    // they survived, "true " might not count as true, and looking up "A" or "de" would find
    // nothing.
    std::wstring padded = Replace(good, L"hidden=\"true\"", L"hidden=\"true \"");
    padded = Replace(padded, L"lang=\"de\"", L"lang=\" de\"");
    padded = Replace(padded, L"id=\"A\"", L"id=\"A \"");
    // The premise: the signature does not cover such white space.
    const std::wstring handed = CKWebUpdateConfig::GetResponseXML(Utf8(padded), L"http://h/x.xml");
    for (const std::wstring& text :
         {CKWebUpdateConfig::GetResponseXML(Utf8(good), L"http://h/x.xml"), handed})
    {
        // The clean and the padded text go through the same checks, so both must merge into the
        // same program.
        auto merged = Merged(text);
        ASSERT_EQ(merged->GetProgramCount(), 1u);
        CKProgramConfig* program = merged->GetLatestProgramConfigByID(L"A");
        ASSERT_NE(program, nullptr) << KWideToUtf8(text);
        EXPECT_TRUE(program->IsHidden());
        EXPECT_EQ(program->GetResourceText(L"name", L"de", false), L"Ger\u00e4temanager f\u00fcr \u00c4rzte");
    }
    // A document the verifier's own parse finds malformed is refused, signed or not.
    const std::wstring broken = Replace(good, L"</setupconfig>", L"</setupconfig");
    EXPECT_TRUE(Raises([&] { CKWebUpdateConfig::GetResponseXML(Utf8(broken), L"http://h/x.xml"); },
                       KE_UPDATE_CONFIG_CORRUPTED));
}

TEST(CKWebUpdateConfig, AnOlderSerialIsRefused)
{
    SerialGuard guard;
    const KBytes key = CKUpdateSigner::ReadBytes(KTEST_BUILT("devkeys/update-signing.key"));
    auto signedWith = [&](const wchar_t* serial) {
        return CKUpdateSigner::SignXml(Config(L"s"), key, serial);
    };
    // Turns the outcome into a bool, but also insists on the code, so that a refusal for an
    // unrelated reason does not pass as the expected one.
    auto accepted = [&](const std::wstring& text) {
        try
        {
            CKWebUpdateConfig::GetResponseXML(Utf8(text), L"http://h/s.xml");
            return true;
        }
        catch (const CKException& e)
        {
            EXPECT_TRUE(e.HasErrorCode(KE_UPDATE_CONFIG_CORRUPTED)) << KWideToUtf8(e.GetFullDescription());
            return false;
        }
    };
    const std::wstring five = signedWith(L"5");
    // The serial is written as an attribute of the programs element.
    EXPECT_NE(five.find(L"<programs serial=\"5\""), std::wstring::npos);
    EXPECT_TRUE(accepted(five));
    // Accepting a file has a side effect: its serial is remembered and becomes the lower limit for
    // later files.
    EXPECT_EQ(CKUpdateSerial::GetAccepted(), 5u);
    const size_t before = LogText().size();
    // 4 is below the remembered 5, so the file is refused although its signature is good, and the
    // remembered value stays at 5.
    EXPECT_FALSE(accepted(signedWith(L"4")));
    const std::wstring logged = LogText().substr(before);
    EXPECT_NE(logged.find(L"Update config serial 4 is lower than the accepted serial 5."), std::wstring::npos)
        << KWideToUtf8(logged);
    EXPECT_EQ(CKUpdateSerial::GetAccepted(), 5u);
    // Only a lower serial is refused. An equal one passes, so the same file can be fetched
    // repeatedly, and a file without a serial is not compared.
    EXPECT_TRUE(accepted(five)) << "the same file again";
    EXPECT_TRUE(accepted(Signed(Config(L"s")))) << "a file without a serial";
    EXPECT_TRUE(accepted(signedWith(L"6")));
    EXPECT_EQ(CKUpdateSerial::GetAccepted(), 6u);
    // The serial is signed: raising it by hand breaks the signature.
    EXPECT_FALSE(accepted(Replace(signedWith(L"6"), L"serial=\"6\"", L"serial=\"7\"")));
    // 7 would have been high enough, so it is the broken signature that stops this file. The
    // remembered serial must not move on a refused file, or later files numbered 6 would be locked
    // out.
    EXPECT_EQ(CKUpdateSerial::GetAccepted(), 6u);
    // A negative serial is already refused when signing, so no such file comes into being.
    EXPECT_TRUE(Raises([&] { signedWith(L"-1"); }, KE_INVALID_PARAMETER));
}

TEST(CKWebUpdateConfig, AnEndlessAnswerIsCut)
{
    ktest::HttpServer server;
    CKWebUpdateConfig config(true, CKHTTPClient::UserAgent);
    Recorder r;
    // This answer does not end by itself, so the client has to stop reading on its own, and within
    // the minute that Wait allows. The cut counts as a failure and delivers the one empty text.
    config.StartConfigDownload(&r, server.Url(L"/endless"));
    ASSERT_TRUE(r.Wait());
    EXPECT_TRUE(Same(r.Settled(), L""));
}
