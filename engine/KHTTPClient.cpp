/*
 * Sends HTTP requests over one asynchronous WinHTTP session and settles that session's proxy. Init
 * has to come first, since it opens the session, and SetTimeouts after it, since Init forgets
 * earlier timeouts. SendRequest checks the address, looks for the proxy on the first request, then
 * opens a connection and a request on it. The proxy comes before the connection because setting it
 * may replace the session handle. Connections are kept until Clear, and m_lock guards their list.
 */
#include "KHTTPClient.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KProxySettings.h"
#include "KURLHelpers.h"

CKHTTPClient::CKHTTPClient() : m_approver(std::make_unique<CKHTTPRequest::CCertificateApprover>()) {}

CKHTTPClient::~CKHTTPClient()
{
    KLOGGED_BEGIN(L"CKHTTPClient::~CKHTTPClient")
    Clear();
    KLOGGED_END
}

void CKHTTPClient::Init(bool, const std::wstring& userAgent)
{
    KMETHOD_BEGIN(L"CKHTTPClient::Init")
    Clear();
    // Opened without a proxy; InitProxySettings may later replace this session with one that has
    // it.
    HINTERNET h = WinHttpOpen(userAgent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (!h)
        throw K_SYSTEM_ERROR();
    m_handle = h;
    m_userAgent = userAgent;
    m_timeoutsSet = false;
    m_sessionProxy.clear();
    // The proxy belongs to the session: a new session finds it again on its first request.
    m_proxyInitialised = false;
    KMETHOD_END
}

void CKHTTPClient::SetTimeouts(int resolve, int connect, int send, int receive)
{
    KMETHOD_BEGIN(L"CKHTTPClient::SetTimeouts")
    if (!WinHttpSetTimeouts(m_handle, resolve, connect, send, receive))
        throw K_SYSTEM_ERROR();
    // Kept only once the platform accepted them, for ApplySessionOptions to repeat on a reopened
    // session.
    m_timeouts[0] = resolve;
    m_timeouts[1] = connect;
    m_timeouts[2] = send;
    m_timeouts[3] = receive;
    m_timeoutsSet = true;
    KMETHOD_END
}

std::wstring CKHTTPClient::BuildHeaders(const std::wstring& extraHeaders, const std::wstring& contentType,
                                        bool hasBody)
{
    KMETHOD_BEGIN(L"CKHTTPClient::BuildHeaders")
    std::wstring headers = extraHeaders;
    // Ends the caller's headers with CR LF so that the next header starts its own line; "X-A: 1"
    // gains one, a text that already ends in it does not. The length test keeps size() - 2 from
    // wrapping around on a single character.
    if (!headers.empty() && (headers.size() < 2 || headers.compare(headers.size() - 2, 2, L"\r\n") != 0))
        headers += L"\r\n";
    if (hasBody)
        headers += KFormat(L"Content-Type: %s; charset=utf-8\r\n", contentType.c_str());
    return headers;
    KMETHOD_END
}

CKHTTPRequest* CKHTTPClient::SendRequest(const std::wstring& verb, const std::wstring& url,
                                         const std::wstring& contentType, const KBytes* body,
                                         const std::wstring& extraHeaders, CHTTPCallback* callback)
{
    KMETHOD_BEGIN(L"CKHTTPClient::SendRequest")
    int scheme = 0, port = 0;
    std::wstring host;
    try
    {
        CrackURL(url, &scheme, &host, nullptr, nullptr, nullptr, nullptr, &port);
    }
    catch (const CKException&)
    {
        // A parser error and an address without a host end in the same error below, which names
        // the address.
        host.clear();
    }
    if (host.empty())
        throw K_ERROR(KE_UNDEFINED).AddInfo(L"URL", url);
    InitProxySettings(url);
    CKHTTPConnection* connection = Connect(host, port, 0);
    CKHTTPRequest* request = connection->OpenRequest(verb, url);
    // Set before sending, because an asynchronous result can arrive before SendRequest returns.
    request->SetCallback(callback, m_approver.get());
    request->SendRequest(BuildHeaders(extraHeaders, contentType, body && !body->empty()), body);
    return request;
    KMETHOD_END
}

CKHTTPConnection* CKHTTPClient::Connect(const std::wstring& host, int port, DWORD securityFlags)
{
    KMETHOD_BEGIN(L"CKHTTPClient::Connect")
    auto connection = std::make_unique<CKHTTPConnection>(this);
    connection->Init(host, port, securityFlags);
    std::lock_guard<std::mutex> lock(m_lock);
    // Reached only when Init succeeded. The list holds pointers, so the address returned stays
    // valid when the vector grows.
    m_connections.push_back(std::move(connection));
    return m_connections.back().get();
    KMETHOD_END
}

std::vector<CKHTTPConnection*> CKHTTPClient::GetConnections() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<CKHTTPConnection*> out;
    for (const auto& c : m_connections)
        out.push_back(c.get());
    return out;
}

// Null brings back the default approver. Call this before sending: requests are given a raw
// pointer, and the previous approver is destroyed here.
void CKHTTPClient::SetCertificateApprover(std::unique_ptr<CKHTTPRequest::CCertificateApprover> approver)
{
    m_approver = approver ? std::move(approver) : std::make_unique<CKHTTPRequest::CCertificateApprover>();
}

bool CKHTTPClient::SetSessionProxy(const std::wstring& proxy, const std::wstring& bypass)
{
    KMETHOD_BEGIN(L"CKHTTPClient::SetSessionProxy")
    const wchar_t* bypassList = bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str();
    bool connected;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        connected = !m_connections.empty();
    }
    if (connected)
    {
        // Connections hold the session open: the proxy can only be set on it (which some WinHTTP
        // versions ignore).
        WINHTTP_PROXY_INFO info{};
        info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
        info.lpszProxy = const_cast<wchar_t*>(proxy.c_str());
        info.lpszProxyBypass = const_cast<wchar_t*>(bypassList);
        if (!WinHttpSetOption(m_handle, WINHTTP_OPTION_PROXY, &info, sizeof info))
        {
            Log(KLOG_DEBUG, L"ERROR: Automatic proxy setting failed! errno=%d\n", int(GetLastError()));
            return false;
        }
        m_sessionProxy = proxy;
        return true;
    }
    // The proxy given when the session is opened is the one every WinHTTP uses; the session is
    // opened anew with it, and with what the old one was set up with.
    KWinHttpHandle session(WinHttpOpen(m_userAgent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                       bypassList, WINHTTP_FLAG_ASYNC));
    // The new session is fully set up before the old one is closed, so a failure leaves the old
    // one in use and m_sessionProxy unchanged.
    if (!session.valid() || !ApplySessionOptions(session.get()))
    {
        Log(KLOG_DEBUG, L"ERROR: Automatic proxy setting failed! errno=%d\n", int(GetLastError()));
        return false;
    }
    CKWinHttpHandleHolder::Clear();
    m_handle = session.release();
    m_sessionProxy = proxy;
    Log(KLOG_DEBUG, L"Proxy: %s, bypass: %s\n", proxy.c_str(), bypass.c_str());
    return true;
    KMETHOD_END
}

// True when no timeouts were set since Init, as there is nothing to carry over.
bool CKHTTPClient::ApplySessionOptions(HINTERNET session)
{
    KMETHOD_BEGIN(L"CKHTTPClient::ApplySessionOptions")
    return !m_timeoutsSet ||
           WinHttpSetTimeouts(session, m_timeouts[0], m_timeouts[1], m_timeouts[2], m_timeouts[3]);
    KMETHOD_END
}

void CKHTTPClient::InitProxySettings(const std::wstring& url)
{
    KMETHOD_BEGIN(L"CKHTTPClient::InitProxySettings")
    if (m_proxyInitialised)
        return;
    // Set before the search, so one that fails or finds nothing is not repeated until the next
    // Init.
    m_proxyInitialised = true;
    std::wstring autoConfigUrl;
    bool autoDetect = false;
    if (m_proxy.empty())
        GetIEProxySettings(m_proxy, m_proxyBypass, autoConfigUrl, autoDetect);
    // A named proxy wins over a script address, and that over discovery. The result is not tested:
    // if the proxy cannot be set, the session goes on as it was.
    if (!m_proxy.empty())
    {
        SetSessionProxy(m_proxy, m_proxyBypass);
        return;
    }
    auto askPlatform = [&](WINHTTP_AUTOPROXY_OPTIONS& options) {
        options.fAutoLogonIfChallenged = TRUE;
        WINHTTP_PROXY_INFO info{};
        if (!WinHttpGetProxyForUrl(m_handle, url.c_str(), &options, &info))
            return false;
        // The platform allocated both texts and leaves freeing them to the caller; the holders
        // keep them until SetSessionProxy has used them.
        KGlobalMem proxy(info.lpszProxy), bypass(info.lpszProxyBypass);
        if (info.lpszProxy && *info.lpszProxy)
            SetSessionProxy(info.lpszProxy, info.lpszProxyBypass ? info.lpszProxyBypass : L"");
        // True means the platform answered, even without naming a proxy; after a script's answer,
        // discovery is skipped.
        return true;
    };
    if (!autoConfigUrl.empty())
    {
        WINHTTP_AUTOPROXY_OPTIONS options{};
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = autoConfigUrl.c_str();
        if (askPlatform(options))
            return;
    }
    if (autoDetect)
    {
        WINHTTP_AUTOPROXY_OPTIONS options{};
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        askPlatform(options); // a failed discovery is silent: the request goes direct
    }
    KMETHOD_END
}

void CKHTTPClient::Clear()
{
    KMETHOD_BEGIN(L"CKHTTPClient::Clear")
    std::vector<std::unique_ptr<CKHTTPConnection>> connections;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        connections.swap(m_connections);
    }
    // Destroyed outside the lock, so that closing a connection cannot block on m_lock, and before
    // the session they belong to.
    connections.clear();
    CKWinHttpHandleHolder::Clear();
    KMETHOD_END
}
