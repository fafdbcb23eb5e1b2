/*
 * Runs CKHTTPClient against local HTTP and proxy servers and checks the callbacks, bodies and
 * errors that come back. A test sends a request with a Recorder as its callback, waits until that
 * has seen the end, and then compares what was recorded. Callbacks can arrive on other threads, so
 * the Recorder guards its fields with a mutex, and it has to stay alive for as long as callbacks
 * can still come. The later tests feed a certificate failure to a request by hand, and change the
 * user's proxy settings to see which way requests go.
 */
#include "KTestErrors.h"
#include "KHTTPClient.h"
#include "KTestHttpServer.h"
#include "KTestProxyServer.h"
#include "KTestProxySettings.h"
#include "KTestSupport.h"
#include "KTestWait.h"
#include <gtest/gtest.h>
#include <malloc.h>
#include <mutex>

namespace
{
// Records the callbacks of one request in order.
class Recorder : public CKHTTPClient::CHTTPCallback
{
public:
    // takePieces is the answer PartialDataReceived gives. With true the body is found in pieces
    // alone and kept ends empty; with false it is in both.
    explicit Recorder(bool takePieces = false) : m_take(takePieces) {}

    void ErrorOccured(const CKException& e) override
    {
        std::lock_guard<std::mutex> l(m);
        events += "E";
        ++lastEvent;
        error = e;
        // Set under the same lock as the result. Once Wait has seen it, the request is over and a
        // test reads error, status and kept without locking.
        done = true;
    }
    void ResponseReceived(DWORD code, const KBytes& body) override
    {
        std::lock_guard<std::mutex> l(m);
        events += "R";
        ++lastEvent;
        status = code;
        kept = body;
        done = true;
    }
    bool PartialDataReceived(const KBytes& data) override
    {
        std::lock_guard<std::mutex> l(m);
        // How many pieces a body comes in depends on the network, so a run of them leaves a single
        // P. Three pieces between the headers and the end still read HPR; pieceCount has the real
        // number.
        if (events.empty() || events.back() != 'P')
            events += "P";
        pieces.insert(pieces.end(), data.begin(), data.end());
        ++pieceCount;
        ++lastEvent;
        return m_take;
    }
    void HeadersAvailable(DWORD code, const KHeaderMap& h) override
    {
        std::lock_guard<std::mutex> l(m);
        events += "H";
        ++lastEvent;
        headerStatus = code;
        headers = h;
    }
    // Waits for the end while the request makes progress: fails only after the given time without
    // any callback, so that a loaded machine that merely delivers slowly does not fail the test.
    bool Wait(std::chrono::milliseconds quiet = std::chrono::seconds(30))
    {
        for (;;)
        {
            const auto seen = Locked([&] { return lastEvent; });
            // A callback landing between the snapshot and this wait has already changed lastEvent,
            // so it is not missed. With a piece every 20 seconds, a limit of 30 seconds is never
            // reached, however long the body takes.
            if (!ktest::WaitUntil([&] { return Locked([&] { return done || lastEvent != seen; }); }, quiet))
                return false;
            if (Locked([&] { return done; }))
                return true;
        }
    }
    // The mutex is not recursive: read must touch the fields directly and not call Events or
    // Locked, or the thread would block on itself.
    template <class F> auto Locked(F read) -> decltype(read())
    {
        std::lock_guard<std::mutex> l(m);
        return read();
    }
    // Returns a copy, so a test can look at the order so far while callbacks go on adding to it.
    std::string Events()
    {
        std::lock_guard<std::mutex> l(m);
        return events;
    }

    std::mutex m;
    bool done = false;
    // One letter for each step: H for headers, P for a run of pieces, R for the complete response,
    // E for an error. R and E end a request.
    std::string events;
    CKException error;
    DWORD status = 0, headerStatus = 0;
    KHeaderMap headers;
    KBytes kept, pieces;
    int pieceCount = 0;
    // Counts every callback, including the pieces that add no letter to events. Wait relies on it
    // to see progress inside a long body.
    uint64_t lastEvent = 0;

private:
    bool m_take;
};

std::string Text(const KBytes& b)
{
    return std::string(b.begin(), b.end());
}

struct Site
{
    ktest::TempDir dir;
    std::string big;
    Site()
    {
        ktest::WriteBytes(dir / L"small.txt", "hello world");
        // The extra 17 bytes make 3145745, so reads into a buffer of a power-of-two size end with
        // a partly filled one.
        big.resize(3 * 1024 * 1024 + 17);
        // Neighbouring bytes differ, so a piece shifted by a few bytes shows, which a constant
        // fill would hide. For i = 2 it is 15838 >> 3 = 1979, low byte 0xbb. The pattern repeats
        // every 2048 bytes.
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = char((i * 7919) >> 3);
        ktest::WriteBytes(dir / L"big.bin", big);
    }
};

struct Client : CKHTTPClient
{
    Client()
    {
        // Init comes first, as the timeouts belong to the session it opens. The fourth timeout is
        // the one for receiving, in milliseconds; the proxy test reads it back.
        Init(false, UserAgent);
        SetTimeouts(0, 60000, 30000, 0);
    }
};
} // namespace

TEST(CKHTTPClient, BuildHeaders)
{
    struct Case
    {
        const wchar_t* extra;
        const wchar_t* type;
        bool body;
        const wchar_t* expected;
    } cases[] = {
        {L"X-A: 1", L"text/xml", false, L"X-A: 1\r\n"},
        {L"X-A: 1\r\n", L"text/xml", true, L"X-A: 1\r\nContent-Type: text/xml; charset=utf-8\r\n"},
        {L"", L"text/xml", true, L"Content-Type: text/xml; charset=utf-8\r\n"},
        {L"", L"text/xml", false, L""},
    };
    // Extra headers get a line break at the end only if they lack one. The content type is added
    // only when there is a body, and with neither the result is empty rather than a lone line
    // break.
    for (const Case& c : cases)
        EXPECT_EQ(CKHTTPClient::BuildHeaders(c.extra, c.type, c.body), c.expected) << c.extra;
}

TEST(CKHTTPRequest, ParseHeaders)
{
    KHeaderMap h;
    CKHTTPRequest::ParseHeaders(L"HTTP/1.1 200 OK: yes\r\nContent-Length :  1234\r\n:skipped\r\nno colon\r\n"
                                L"X-Dup: 1\r\nx-dup: other\r\nX-Dup: 2\r\nEmpty:\r\n\r\n",
                                h);
    // These are Content-Length, X-Dup twice, x-dup and Empty. The status line is left out although
    // it has a colon, as are the line without a name and the one without a colon.
    EXPECT_EQ(h.size(), 5u);
    EXPECT_EQ(h.find(L"Content-Length")->second, L"1234");
    // Names keep their case as keys, so x-dup is not counted here.
    EXPECT_EQ(h.count(L"X-Dup"), 2u);
    EXPECT_EQ(h.find(L"X-Dup")->second, L"1"); // the first received
    EXPECT_EQ(h.find(L"x-dup")->second, L"other");
    EXPECT_EQ(h.find(L"Empty")->second, L"");
    EXPECT_EQ(h.count(L"HTTP/1.1 200 OK"), 0u);
}

TEST(CKHTTPClient, CallbackOrderAndBody)
{
    Site site;
    ktest::HttpServer server({site.dir.Path()});
    for (bool take : {false, true})
    {
        Client client;
        Recorder r(take);
        client.SendRequest(L"GET", server.Url(L"/big.bin"), L"", nullptr, L"", &r);
        ASSERT_TRUE(r.Wait());
        EXPECT_EQ(r.Events(), "HPR");
        EXPECT_EQ(r.headerStatus, 200u);
        EXPECT_EQ(r.status, 200u);
        EXPECT_EQ(r.headers.find(L"Content-Length")->second, std::to_wstring(site.big.size()));
        EXPECT_EQ(Text(r.pieces), site.big);
        // More than one piece shows that the body is handed over while it arrives and not in one
        // go at the end.
        EXPECT_GT(r.pieceCount, 1);
        EXPECT_EQ(Text(r.kept), take ? "" : site.big); // pieces not taken are kept for the end
    }
}

TEST(CKHTTPClient, StatusAnswersAndBodies)
{
    Site site;
    ktest::HttpServer server({site.dir.Path()});
    struct Case
    {
        const wchar_t* path;
        DWORD status;
        std::string body;
    } cases[] = {
        {L"/small.txt", 200, "hello world"},
        {L"/missing.txt", 404, "not found"},
        {L"/status/500", 500, ""},
        {L"/status/401", 401, ""},
        {L"/nolength/small.txt", 200, "hello world"},
        {L"/redirect/small.txt", 200, "hello world"},
        {L"/small.txt?query=1#frag", 200, "hello world"},
    };
    for (const Case& c : cases)
    {
        Client client;
        Recorder r;
        client.SendRequest(L"GET", server.Url(c.path), L"", nullptr, L"", &r);
        ASSERT_TRUE(r.Wait()) << c.path;
        // An HTTP error status is still an answer, so 404 and 500 end with R as well. E is for
        // requests that got no complete answer. A redirect is followed on the way, and only the
        // final 200 is seen.
        EXPECT_EQ(r.Events().back(), 'R') << c.path;
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(Text(r.kept), c.body) << c.path;
    }
}

TEST(CKHTTPClient, SendsHeadersAndBody)
{
    ktest::HttpServer server;
    Client client;
    Recorder r;
    // SendRequest gets a pointer to this body, so it is kept alive until Wait has returned.
    KBytes body{'<', 'x', '/', '>'};
    client.SendRequest(L"POST", server.Url(L"/echo"), L"text/xml", &body, L"X-Test: 1", &r);
    ASSERT_TRUE(r.Wait());
    std::string echo = Text(r.kept);
    EXPECT_NE(echo.find("POST /echo HTTP/1.1"), std::string::npos);
    EXPECT_NE(echo.find("X-Test: 1\n"), std::string::npos);
    EXPECT_NE(echo.find("Content-Type: text/xml; charset=utf-8\n"), std::string::npos);
    EXPECT_NE(echo.find("User-Agent: Valdor Cirrus Update Manager"), std::string::npos);
    EXPECT_EQ(echo.substr(echo.size() - 4), "<x/>");
}

TEST(CKHTTPClient, ErrorsAfterHandOver)
{
    Site site;
    ktest::HttpServer server({site.dir.Path()});
    {
        // a dropped connection must not pass for a complete body
        Client client;
        Recorder r;
        client.SendRequest(L"GET", server.Url(L"/reset/big.bin"), L"", nullptr, L"", &r);
        ASSERT_TRUE(r.Wait());
        // Headers and pieces may have come before the connection broke, so only the last letter is
        // certain.
        EXPECT_EQ(r.Events().back(), 'E');
        EXPECT_FALSE(r.error.IsEmpty());
    }
    {
        // nobody listens on port 1 (a freed port could be taken by a test running beside this one)
        const int port = 1;
        Client client;
        Recorder r;
        std::wstring url = L"http://127.0.0.1:" + std::to_wstring(port) + L"/x";
        client.SendRequest(L"GET", url, L"", nullptr, L"", &r);
        ASSERT_TRUE(r.Wait());
        EXPECT_EQ(r.Events(), "E");
        // One exception carries both codes: the general one for a failed request and the WinHTTP
        // error behind it.
        EXPECT_TRUE(r.error.HasErrorCode(KE_HTTP_CALLBACK));
        EXPECT_TRUE(r.error.HasErrorCode(int32_t(0x80072EFD))); // 12029, cannot connect
        std::wstring d = r.error.GetDescription(CKException::DESC_ALL_ENTRIES);
        EXPECT_NE(d.find(L"\tHost:\t127.0.0.1\n"), std::wstring::npos) << d;
        EXPECT_NE(d.find(L"\tPort:\t" + std::to_wstring(port) + L"\n"), std::wstring::npos) << d;
        EXPECT_NE(d.find(L"\tPath:\t/x\n"), std::wstring::npos) << d;
        EXPECT_NE(d.find(L"\tWinHttpResult:\t"), std::wstring::npos) << d;
    }
}

TEST(CKHTTPClient, ErrorsRaisedToTheCaller)
{
    Client client;
    Recorder r;
    struct Case
    {
        const wchar_t* url;
        int code;
    } cases[] = {{L"not a url", KE_UNDEFINED}, {L"", KE_UNDEFINED}, {L"http://127.0.0.1:1", KE_URL_EMPTY}};
    // These come out of SendRequest itself, before any callback. The third address has a host and
    // a port but no path; with /x added, the same address gets as far as connecting in the test
    // above.
    for (const Case& c : cases)
    {
        {
            CKException e = ktest::Raised([&] { client.SendRequest(L"GET", c.url, L"", nullptr, L"", &r); });
            EXPECT_TRUE(e.HasErrorCode(c.code)) << e.GetFullDescription().size();
        }
    }
    // Init was never called, so there is no session to connect from.
    CKHTTPClient closed;
    ktest::Raised([&] { closed.Connect(L"127.0.0.1", 80, 0); });
}

TEST(CKHTTPClient, CancelDeliversNothing)
{
    Site site;
    ktest::HttpServer server({site.dir.Path()});
    // Declared outside the block so that it outlives the client. A callback made while the client
    // is being destroyed would still land here and fail the last check.
    Recorder r;
    {
        Client client;
        client.SendRequest(L"GET", server.Url(L"/slow/big.bin?rate=200000"), L"", nullptr, L"", &r);
        // The result is ignored on purpose: the cancel has to be silent whether or not a piece has
        // arrived by then.
        ktest::WaitUntil([&] { return r.Events().find('P') != std::string::npos; }, std::chrono::seconds(4));
        client.Clear();
        std::string at = r.Events();
        EXPECT_EQ(at.find('E'), std::string::npos);
        Sleep(600);
        EXPECT_EQ(r.Events(), at); // nothing after the cancel
    }
    EXPECT_EQ(r.Events().find_first_of("ER"), std::string::npos);
}

TEST(CKHTTPClient, ASlowBodyArrivesAsItComes)
{
    // Reads grow on a fast link; on a slow one a read must not wait for a large buffer to fill, or
    // the progress of a download stands still.
    Site site;
    const std::string body(3000, 'x');
    ktest::WriteBytes(site.dir / L"trickle.bin", body);
    ktest::HttpServer server({site.dir.Path()});
    Client client;
    Recorder r(true);
    client.SendRequest(L"GET", server.Url(L"/slow/trickle.bin?rate=2000"), L"", nullptr, L"", &r);
    ASSERT_TRUE(r.Wait());
    EXPECT_EQ(r.Events(), "HPR");
    EXPECT_EQ(Text(r.pieces), body);
    // Five pieces of a 3000 byte body are at most 600 bytes on average, which a read that waits
    // for a large buffer could not give.
    EXPECT_GE(r.pieceCount, 5);
}

TEST(CKHTTPClient, CancelDuringALargePendingReadIsSafe)
{
    // The platform fills a pending read after its handle was closed. Each request here is cancelled
    // and destroyed while a large read waits for a body that still comes (far from its end), so a
    // buffer that died with the request would be written after it was freed.
    Site site;
    std::string body(8 * 1024 * 1024, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char(i * 31);
    ktest::WriteBytes(site.dir / L"large.bin", body);
    ktest::HttpServer server({site.dir.Path()});
    for (int i = 0; i < 50; ++i)
    {
        SCOPED_TRACE(i);
        // Outlives the client below, whose destructor is what cancels the request.
        Recorder r(true);
        {
            Client client;
            client.SendRequest(L"GET", server.Url(L"/slow/large.bin?rate=8000000"), L"", nullptr, L"", &r);
            {
                // Enough of the body for the reads to have grown.
                ASSERT_TRUE(ktest::WaitUntil(
                    [&] { return r.Locked([&] { return r.done || r.pieces.size() >= 512 * 1024; }); },
                    std::chrono::seconds(30)));
                // A request that had already ended would have no read pending, and the round would
                // prove nothing. 512 KiB is a sixteenth of the body, so plenty is left to come.
                ASSERT_FALSE(r.Locked([&] { return r.done; }));
            }
            // Waits of 2 to 11 ms put the cancel at different points of the read. The 50 rounds
            // try each wait five times.
            Sleep(2 + i % 10); // the next read is asked for and waits for the body
        }
        const std::string at = r.Events();
        EXPECT_EQ(at.find_first_of("ER"), std::string::npos);
    }
    Sleep(1000); // the last pending reads complete meanwhile
    // A late write into freed memory need not crash on the spot. _heapchk walks the heap and
    // reports damage to its structure, so it has to run after the last reads are done.
    EXPECT_EQ(_heapchk(), _HEAPOK);
}

namespace
{
// Gives a fixed answer and counts how often it was asked, which tells a refusal by the approver
// from a failure it was never shown.
struct Approver : CKHTTPRequest::CCertificateApprover
{
    bool answer;
    int asked = 0;
    explicit Approver(bool a) : answer(a) {}
    bool ApproveCertificate() override
    {
        ++asked;
        return answer;
    }
};
} // namespace

TEST(CKHTTPClient, SelfSignedCertificateIsRefusedByDefault)
{
    Site site;
    ktest::HttpServer server({site.dir.Path(), true});
    Client client;
    Recorder r;
    client.SendRequest(L"GET", server.Url(L"/small.txt"), L"", nullptr, L"", &r);
    ASSERT_TRUE(r.Wait());
    // No H comes before the E: the request fails before any answer is read.
    EXPECT_EQ(r.Events(), "E");
    EXPECT_TRUE(r.error.HasErrorCode(KE_HTTP_CALLBACK));
}

// Wine reports a failed server certificate as a request error, never as a secure-failure
// notification; the approval and resend machinery is driven here through that notification.
TEST(CKHTTPClient, ApprovedCertificateFailureIsResentWithTheChecksIgnored)
{
    Site site;
    struct Case
    {
        DWORD flags;
        bool approve;
        bool resent;
    } cases[] = {
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, true, true},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID | WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, true,
         true},
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, false, false},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, true, false},
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA | WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, true, false},
    };
    // An approver's yes counts only if every flag is one that may be approved. A revoked
    // certificate is not, either alone or together with an unknown authority.
    for (const Case& c : cases)
    {
        // A server of its own each time: the platform keeps approved connections for reuse.
        ktest::HttpServer server({site.dir.Path(), true});
        Client client;
        auto approver = std::make_unique<Approver>(c.approve);
        // The client owns the approver after the move. This pointer stays valid until the client
        // goes at the end of the round, and is needed for reading the count.
        Approver* a = approver.get();
        client.SetCertificateApprover(std::move(approver));
        Recorder first;
        CKHTTPRequest* request =
            client.SendRequest(L"GET", server.Url(L"/small.txt"), L"", nullptr, L"", &first);
        // The real failure has to be over first. It leaves a request with an open handle, to which
        // the notification is then passed by hand.
        ASSERT_TRUE(first.Wait());
        ASSERT_EQ(first.Events(), "E");

        Recorder second;
        // A new recorder, so that the E of the first attempt is not mixed with what the
        // notification brings about.
        request->SetCallback(&second, a);
        // WinHTTP hands the failure flags over as a pointer to a DWORD with its size. The case is
        // const, so a copy is passed.
        DWORD flags = c.flags;
        request->HandleStatusCallback(request->GetHandle(), WINHTTP_CALLBACK_STATUS_SECURE_FAILURE, &flags,
                                      sizeof flags);
        // Bits left after masking out the approvable ones mean that nobody is asked. With an
        // unknown authority and a revoked certificate the revoked bit remains, so the count stays
        // 0.
        EXPECT_EQ(a->asked, (c.flags & ~CKHTTPRequest::ApprovableFailures) ? 0 : 1) << c.flags;
        if (c.resent)
        {
            ASSERT_TRUE(second.Wait()) << c.flags;
            EXPECT_EQ(second.Events(), "HPR") << c.flags;
            EXPECT_EQ(Text(second.kept), "hello world");
            // The approval is kept on the connection, not just on the request that was sent again.
            EXPECT_EQ(client.GetConnections()[0]->GetSecurityFlags(), CKHTTPRequest::IgnoreApprovedFailures);
        }
        else
        {
            // False is the wanted result here: neither a response nor a new error ends the
            // request.
            EXPECT_FALSE(second.Wait(std::chrono::milliseconds(500))) << c.flags;
            EXPECT_EQ(client.GetConnections()[0]->GetSecurityFlags(), 0u);
        }
    }
}

// The proxy tests change the user's proxy settings, which every HTTP client of the prefix follows:
// they run alone (tests/engine/CMakeLists.txt). The server is named "localhost" and the proxy
// "127.0.0.1": WinHTTP sends a proxy the full address only when the two names differ.
namespace
{
// Takes one byte for each wide character, which is right for ASCII only. That is enough for the
// addresses and messages here.
std::string Narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

// A script that sends the host "localhost" through the proxy and everything else direct.
std::string ProxyScript(const std::wstring& proxy)
{
    return "function FindProxyForURL(url, host) {\n"
           "  if (host == \"localhost\") return \"PROXY " +
           Narrow(proxy) +
           "\";\n"
           "  return \"DIRECT\";\n"
           "}\n";
}

// The proxy's list grows over all cases, so each looks only at the lines added since it began. A
// start beyond the end gives an empty list instead of an invalid iterator.
std::vector<std::string> Since(const std::vector<std::string>& lines, size_t from)
{
    return std::vector<std::string>(lines.begin() + std::min(from, lines.size()), lines.end());
}
} // namespace

TEST(ProxyHTTPClient, RequestsGoWhereTheUserSettingsSay)
{
    Site site;
    ktest::ProxyServer proxy;
    ktest::WriteBytes(site.dir / L"proxy.pac", ProxyScript(proxy.Address()));
    ktest::WriteBytes(site.dir / L"direct.pac",
                      "function FindProxyForURL(url, host) { return \"DIRECT\"; }\n");
    ktest::HttpServer server(ktest::HttpServer::Options{site.dir.Path()});
    const std::wstring script = server.Url(L"/proxy.pac"), directScript = server.Url(L"/direct.pac");
    struct Request
    {
        // Both names lead to the same server; only the name decides which way the request should
        // take.
        const wchar_t* host;
        bool throughProxy;
        bool newSession = false; // the client opened again first, as after a cancelled download
    };
    struct Case
    {
        const char* name;
        bool namedProxy;
        const wchar_t* bypass;
        std::wstring autoConfigUrl;
        std::vector<Request> requests; // on one client
    } cases[] = {
        {"named proxy", true, L"", L"", {{L"localhost", true}, {L"localhost", true, true}}},
        {"named proxy before a script", true, L"", directScript, {{L"localhost", true}}},
        {"script names the proxy", false, L"", script, {{L"localhost", true}}},
        {"script says direct", false, L"", script, {{L"127.0.0.1", false}}},
        {"bypass list",
         true,
         L"127.0.0.1",
         L"",
         {{L"localhost", true}, {L"127.0.0.1", false}, {L"localhost", true}}},
        {"no proxy", false, L"", L"", {{L"localhost", false}}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ktest::ProxySettingsGuard::Settings settings;
        if (c.namedProxy)
            settings.proxy = proxy.Address();
        settings.bypass = c.bypass;
        settings.autoConfigUrl = c.autoConfigUrl;
        // In place before the client is opened and until the case ends, since the client follows
        // these settings.
        ktest::ProxySettingsGuard guard(settings);
        const size_t seen = proxy.Requests().size();
        std::vector<std::string> expected;
        CKHTTPClient client;
        client.Init(false, CKHTTPClient::UserAgent);
        client.SetTimeouts(0, 60000, 30000, 45000);
        for (const Request& q : c.requests)
        {
            if (q.newSession)
            {
                // This opens a fresh session, so the timeouts are set again.
                client.Init(false, CKHTTPClient::UserAgent);
                client.SetTimeouts(0, 60000, 30000, 45000);
            }
            // The growing number makes each address unique, so a line in the proxy's list belongs
            // to exactly one request.
            const std::wstring url = server.Url(L"/small.txt?n=" + std::to_wstring(++n), q.host);
            Recorder r;
            client.SendRequest(L"GET", url, L"", nullptr, L"", &r);
            ASSERT_TRUE(r.Wait()) << Narrow(url);
            EXPECT_EQ(r.Events(), "HPR") << Narrow(url) << "\n" << Narrow(r.error.GetDescription(1));
            EXPECT_EQ(r.status, 200u);
            EXPECT_EQ(Text(r.kept), "hello world");
            if (q.throughProxy)
                expected.push_back("GET " + Narrow(url) + " HTTP/1.1");
        }
        // Direct requests add nothing to expected, so this also proves that they did not pass
        // through the proxy.
        EXPECT_EQ(Since(proxy.Requests(), seen), expected);
        // The session opened again with the proxy keeps what the old one was set up with.
        DWORD timeout = 0, size = sizeof timeout;
        ASSERT_TRUE(WinHttpQueryOption(client.GetHandle(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &timeout, &size));
        // WinHTTP's own default is 30000, so a session opened anew without the old timeouts would
        // be noticed.
        EXPECT_EQ(timeout, 45000u);
    }
}

TEST(ProxyHTTPClient, AProxyAskingForCredentialsEndsTheRequestWithAnErrorNamingIt)
{
    Site site;
    ktest::ProxyServer proxy(ktest::ProxyServer::Options{"user", "secret"});
    ktest::HttpServer server(ktest::HttpServer::Options{site.dir.Path()});
    ktest::ProxySettingsGuard::Settings settings;
    settings.proxy = proxy.Address();
    ktest::ProxySettingsGuard guard(settings);
    Client client;
    Recorder r;
    const std::wstring url = server.Url(L"/small.txt", L"localhost");
    client.SendRequest(L"GET", url, L"", nullptr, L"", &r);
    ASSERT_TRUE(r.Wait());
    // The proxy's demand is not delivered as a response the way a 404 from a server is; the caller
    // gets an error and no headers.
    EXPECT_EQ(r.Events(), "E");
    EXPECT_TRUE(r.error.HasErrorCode(KE_PROXY_AUTHENTICATION));
    EXPECT_TRUE(r.error.HasErrorCode(KE_HTTP_CALLBACK));
    const std::wstring d = r.error.GetDescription(CKException::DESC_ALL_ENTRIES);
    EXPECT_NE(d.find(L"\tProxy:\t" + proxy.Address() + L"\n"), std::wstring::npos) << Narrow(d);
    EXPECT_NE(d.find(L"\tHost:\tlocalhost\n"), std::wstring::npos) << Narrow(d);
    // Exactly one line: the request reached the proxy and was not repeated after the refusal.
    EXPECT_EQ(proxy.Requests(), std::vector<std::string>{"GET " + Narrow(url) + " HTTP/1.1"});
}
