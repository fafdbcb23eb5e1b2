/*
 * Opens one WinHTTP connection handle and keeps the requests made on it. Init must run before
 * OpenRequest, which splits a URL and lets CKHTTPRequest::Open build the request and hand it back
 * through AddRequest. The security flags are shared: an approved certificate changes them from a
 * notification thread, and requests read them when they open, so they sit under the same lock as
 * the request list. Clear undoes it all, requests first and the handle last.
 */
#include "KHTTPConnection.h"
#include "KHTTPClient.h"
#include "KHTTPStatusNames.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KURLHelpers.h"

CKHTTPConnection::CKHTTPConnection(CKHTTPClient* client) : m_client(client) {}

CKHTTPConnection::~CKHTTPConnection()
{
    KLOGGED_BEGIN(L"CKHTTPConnection::~CKHTTPConnection")
    Clear();
    KLOGGED_END
}

void CKHTTPConnection::Init(const std::wstring& host, int port, DWORD securityFlags)
{
    KMETHOD_BEGIN(L"CKHTTPConnection::Init")
    m_host = host;
    m_port = port;
    SetSecurityFlags(securityFlags);
    HINTERNET h = WinHttpConnect(m_client->GetHandle(), host.c_str(), INTERNET_PORT(port), 0);
    if (!h)
        throw K_SYSTEM_ERROR().AddInfo(L"Host", host).AddInfo(L"Port", port, false);
    m_handle = h;
    DWORD_PTR self = reinterpret_cast<DWORD_PTR>(this);
    WinHttpSetOption(h, WINHTTP_OPTION_CONTEXT_VALUE, &self, sizeof self);
    // Request handles inherit this callback until OpenImpl gives them their own, so it can also
    // see notifications that are not the connection's.
    if (WinHttpSetStatusCallback(h, &CKHTTPConnection::StatusCallback,
                                 WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK)
        throw K_SYSTEM_ERROR();
    KMETHOD_END
}

CKHTTPRequest* CKHTTPConnection::OpenRequest(const std::wstring& verb, const std::wstring& url,
                                             const std::vector<std::wstring>& acceptTypes)
{
    KMETHOD_BEGIN(L"CKHTTPConnection::OpenRequest")
    int scheme = 0, port = 0;
    std::wstring host, path, extra;
    // Only the scheme, path and query are used from here on; the request goes to the host and port
    // given to Init.
    CrackURL(url, &scheme, &host, &path, &extra, nullptr, nullptr, &port);
    if (!m_handle)
        throw K_ERROR(KE_NOT_CONNECTED).AddInfo(L"URL", url);
    // The query goes with the path; a fragment never reaches the server.
    std::wstring query = extra.substr(0, extra.find(L'#'));
    // "/a" with "?x=1#top" gives "/a?x=1". An empty path stays empty whatever the query, so that
    // Open refuses it with KE_URL_EMPTY.
    std::wstring target = path.empty() ? path : path + query;
    return CKHTTPRequest::Open(this, verb, target, scheme, scheme == INTERNET_SCHEME_HTTPS, acceptTypes);
    KMETHOD_END
}

CKHTTPRequest* CKHTTPConnection::AddRequest(std::unique_ptr<CKHTTPRequest> request)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_requests.push_back(std::move(request));
    // The list moves only the owning pointers when it grows, so this address stays valid until
    // Clear.
    return m_requests.back().get();
}

std::vector<CKHTTPRequest*> CKHTTPConnection::GetRequests() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<CKHTTPRequest*> out;
    for (const auto& r : m_requests)
        out.push_back(r.get());
    return out;
}

DWORD CKHTTPConnection::GetSecurityFlags() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_securityFlags;
}

void CKHTTPConnection::SetSecurityFlags(DWORD flags)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_securityFlags = flags;
}

void CKHTTPConnection::Clear()
{
    KMETHOD_BEGIN(L"CKHTTPConnection::Clear")
    if (m_handle)
        WinHttpSetStatusCallback(m_handle, nullptr, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0);
    std::vector<std::unique_ptr<CKHTTPRequest>> requests;
    {
        // Requests are destroyed outside the lock: each waits for its running notification, which
        // may need this lock for the security flags.
        std::lock_guard<std::mutex> lock(m_lock);
        requests.swap(m_requests);
    }
    requests.clear(); // each request cancels itself and waits for its running callback
    CKWinHttpHandleHolder::Clear();
    KMETHOD_END
}

void CALLBACK CKHTTPConnection::StatusCallback(HINTERNET, DWORD_PTR, DWORD status, LPVOID, DWORD) noexcept
{
    // Log only: the connection object itself is not touched, as it may be going away meanwhile.
    Log(KLOG_DEBUG, L"CKHTTPConnection::StatusCallback dwInternetStatus=%d\n", int(status));
    HandleStatusCallback(status);
}

void CKHTTPConnection::HandleStatusCallback(DWORD status) noexcept
{
    const wchar_t* name = WinHttpStatusName(status);
    Log(KLOG_DEBUG, L"CKHTTPConnection::HandleStatusCallback  dwInternetStatus: %s\n",
        name ? name : L"unknown");
}
