/*
 * Runs one HTTP exchange as a chain of WinHTTP notifications. SendRequest starts it; after that,
 * HandleStatusCallback answers a finished step by asking for the next: response, headers, then
 * available data and read in turn until zero bytes are available. The platform holds a
 * CallbackLink instead of the request, so StatusCallback can tell a live owner from one that
 * Cancel has detached. The link's lock is held through a whole notification, and m_lock is taken
 * inside it for short updates only. A CKException from a step ends in StatusCallback, which passes
 * it to ErrorOccured.
 */
#include "KHTTPRequest.h"
#include "KHTTPClient.h"
#include "KHTTPConnection.h"
#include "KHTTPStatusNames.h"
#include "KLog.h"
#include "KMessageWait.h"
#include "KMethodGuard.h"
#include <algorithm>

CKHTTPRequest::CKHTTPRequest(CKHTTPConnection* connection, CKHTTPClient* client)
    : m_connection(connection), m_client(client), m_link(new CallbackLink)
{
    m_link->owner = this;
}

CKHTTPRequest::~CKHTTPRequest()
{
    KLOGGED_BEGIN(L"CKHTTPRequest::~CKHTTPRequest")
    Cancel();
    KLOGGED_END
}

CKHTTPRequest* CKHTTPRequest::Open(CKHTTPConnection* connection, const std::wstring& verb,
                                   const std::wstring& path, int scheme, bool secure,
                                   const std::vector<std::wstring>& acceptTypes, const std::wstring& referrer)
{
    KMETHOD_BEGIN(L"CKHTTPRequest::Open")
    if (path.empty())
        throw K_ERROR(KE_URL_EMPTY);
    Log(KLOG_DEBUG, L"strVerb: %s, strUrlPath: %s\n", verb.c_str(), path.c_str());
    auto request = std::make_unique<CKHTTPRequest>(connection, connection->GetClient());
    request->m_verb = verb;
    request->m_path = path;
    request->m_scheme = scheme;
    request->m_secure = secure;
    request->m_acceptTypes = acceptTypes;
    request->m_referrer = referrer;
    // Opens the handle before Init, since the security flags are set on it. Should either throw,
    // the unique_ptr destroys the request and the connection never sees it.
    request->OpenImpl();
    request->Init(connection->GetSecurityFlags());
    return connection->AddRequest(std::move(request));
    KMETHOD_END
}

void CKHTTPRequest::OpenImpl()
{
    KMETHOD_BEGIN(L"CKHTTPRequest::OpenImpl")
    std::vector<const wchar_t*> accept;
    for (const auto& a : m_acceptTypes)
        accept.push_back(a.c_str());
    accept.push_back(nullptr);
    HINTERNET h = WinHttpOpenRequest(m_connection->GetHandle(), m_verb.c_str(), m_path.c_str(), nullptr,
                                     m_referrer.empty() ? WINHTTP_NO_REFERER : m_referrer.c_str(),
                                     m_acceptTypes.empty() ? WINHTTP_DEFAULT_ACCEPT_TYPES : accept.data(),
                                     m_secure ? WINHTTP_FLAG_SECURE : 0);
    if (!h)
        throw K_SYSTEM_ERROR().AddInfo(L"Path", m_path);
    m_handle = h;
    // Set before the callback is installed, so that the first notification to reach StatusCallback
    // for this handle already carries the link.
    DWORD_PTR self = reinterpret_cast<DWORD_PTR>(m_link);
    if (!WinHttpSetOption(h, WINHTTP_OPTION_CONTEXT_VALUE, &self, sizeof self))
        throw K_SYSTEM_ERROR();
    if (WinHttpSetStatusCallback(h, &CKHTTPRequest::StatusCallback, NotificationMask, 0) ==
        WINHTTP_INVALID_STATUS_CALLBACK)
        throw K_SYSTEM_ERROR();
    KMETHOD_END
}

// Zero leaves the platform's own certificate checks as they are. Needs an open handle, so it
// follows OpenImpl, both in Open and when an approved certificate makes the request start over.
void CKHTTPRequest::Init(DWORD securityFlags)
{
    KMETHOD_BEGIN(L"CKHTTPRequest::Init")
    if (securityFlags != 0 &&
        !WinHttpSetOption(m_handle, WINHTTP_OPTION_SECURITY_FLAGS, &securityFlags, sizeof securityFlags))
        throw K_SYSTEM_ERROR();
    KMETHOD_END
}

// Neither pointer is owned, and both are written without a lock while notifications read them: set
// them before SendRequest, and keep both objects alive until Cancel has returned.
void CKHTTPRequest::SetCallback(CRequestCallback* callback, CCertificateApprover* approver)
{
    m_callback = callback;
    m_approver = approver;
}

void CKHTTPRequest::SendRequest(const std::wstring& headers, const KBytes* body)
{
    KMETHOD_BEGIN(L"CKHTTPRequest::SendRequest")
    m_headers = headers;
    // Headers and body are kept as members because the send is asynchronous and may read the body
    // after this returns, and because an approved certificate sends them a second time.
    m_body = body ? *body : KBytes();
    SendRequestImpl();
    KMETHOD_END
}

void CKHTTPRequest::SendRequestImpl()
{
    KMETHOD_BEGIN(L"CKHTTPRequest::SendRequestImpl")
    {
        // A second send after an approved certificate must not count or keep anything from the
        // first. Zero for the next read size makes the first read ask just for what is available.
        std::lock_guard<std::mutex> lock(m_lock);
        m_keptBody.clear();
        m_received = 0;
        m_nextReadSize = 0;
        m_responseHeaders.clear();
        m_statusCode = 0;
    }
    DWORD size = DWORD(m_body.size());
    // A length of -1 lets WinHTTP measure the null-terminated headers. The context is the same
    // link as in OpenImpl, since the value passed here is the one later notifications receive.
    if (!WinHttpSendRequest(m_handle, m_headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : m_headers.c_str(),
                            m_headers.empty() ? 0 : DWORD(-1), size ? m_body.data() : WINHTTP_NO_REQUEST_DATA,
                            size, size, reinterpret_cast<DWORD_PTR>(m_link)))
        throw K_SYSTEM_ERROR().AddInfo(L"Path", m_path);
    KMETHOD_END
}

void CKHTTPRequest::ReadData(DWORD available)
{
    KMETHOD_BEGIN(L"CKHTTPRequest::ReadData")
    // The platform fills a read up to the size asked for, so a read larger than what is available
    // stays pending until the body brings the rest. It writes into the link's buffer, which lives
    // until the handle is closed for good, even when a cancel destroys this request meanwhile.
    KBytes& buffer = m_link->readBuffer;
    // With 8192 bytes available and a next size of 131072, the read asks for 131072; after a slow
    // piece the available count wins if it is larger.
    const DWORD size = std::max(available, m_nextReadSize);
    if (buffer.size() < size)
        buffer.resize(size);
    // Taken before the read starts, as its completion may run inside the call and measures from
    // here.
    m_readAskedAt = ::GetTickCount64();
    Log(KLOG_DEBUG, L"ReadData size=%d\n", int(size));
    // The platform may complete the read inside this call.
    if (!WinHttpReadData(m_handle, buffer.data(), size, nullptr))
        throw K_SYSTEM_ERROR().AddInfo(L"Path", m_path);
    KMETHOD_END
}

void CKHTTPRequest::ParseHeaders(const std::wstring& raw, KHeaderMap& headers)
{
    KMETHOD_BEGIN(L"CKHTTPRequest::ParseHeaders")
    size_t pos = raw.find(L"\r\n"); // the status line is never a header
    while (pos != std::wstring::npos && pos < raw.size())
    {
        // With "HTTP/1.1 200 OK", CR LF, "Server: x", the search stops right behind OK; two
        // characters on, the line "Server: x" begins, and its colon at index 6 splits it into
        // "Server" and "x".
        pos += 2;
        size_t end = raw.find(L"\r\n", pos);
        std::wstring line = raw.substr(pos, end == std::wstring::npos ? std::wstring::npos : end - pos);
        // Moved on before the skip below, so a line without a name cannot repeat; without a
        // further CR LF this becomes npos and ends the loop.
        pos = end;
        size_t colon = line.find(L':');
        if (colon == std::wstring::npos || colon == 0)
            continue;
        std::wstring name = line.substr(0, colon), value = line.substr(colon + 1);
        while (!name.empty() && iswspace(name.back()))
            name.pop_back();
        size_t lead = 0;
        while (lead < value.size() && iswspace(value[lead]))
            ++lead;
        headers.emplace(name, value.substr(lead));
    }
    KMETHOD_END
}

DWORD CKHTTPRequest::FillHeaders()
{
    KMETHOD_BEGIN(L"CKHTTPRequest::FillHeaders")
    Log(KLOG_DEBUG, L"FillHeaders\n");
    DWORD status = 0, len = sizeof status;
    if (!WinHttpQueryHeaders(m_handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &len, WINHTTP_NO_HEADER_INDEX))
        throw K_SYSTEM_ERROR();
    // The first query has no buffer and is expected to fail; it is made for the size in bytes,
    // hence its result is not tested.
    DWORD bytes = 0;
    WinHttpQueryHeaders(m_handle, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                        &bytes, WINHTTP_NO_HEADER_INDEX);
    std::wstring raw(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(m_handle, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, &raw[0],
                             &bytes, WINHTTP_NO_HEADER_INDEX))
        throw K_SYSTEM_ERROR();
    raw.resize(bytes / sizeof(wchar_t));
    KHeaderMap headers;
    ParseHeaders(raw, headers);
    std::lock_guard<std::mutex> lock(m_lock);
    m_statusCode = status;
    m_responseHeaders = std::move(headers);
    return status;
    KMETHOD_END
}

bool CKHTTPRequest::IsCancelled()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_cancelled;
}

void CKHTTPRequest::Cancel()
{
    KMETHOD_BEGIN(L"CKHTTPRequest::Cancel")
    CallbackLink* link = m_link;
    if (!link)
        return;
    HINTERNET h;
    bool release;
    {
        // Waits for a notification that is running on another thread; none starts after this. That
        // notification may be sending to a window of this thread meanwhile.
        CKMessageWait::Lock(link->lock);
        std::lock_guard<std::recursive_mutex> guard(link->lock, std::adopt_lock);
        link->owner = nullptr;
        // Link lock first, then m_lock: a notification takes them in the same order, so the two
        // threads cannot deadlock over the pair.
        std::lock_guard<std::mutex> lock(m_lock);
        m_cancelled = true;
        h = m_handle;
        m_handle = nullptr;
        m_closingHandle = nullptr;
        link->closedHandle = h;
        // A notification of this thread that called us still uses the link: it releases it.
        release = !h && link->depth == 0;
    }
    // Makes a second call, such as the destructor's after an explicit Cancel, return at once.
    m_link = nullptr;
    // Closed after both locks are released, because the closing notification takes the link's lock
    // and may come on another thread.
    if (h)
        WinHttpCloseHandle(h); // its closing notification releases the link
    else if (release)
        delete link;
    KMETHOD_END
}

namespace
{
// The link of the notification running on this thread: a callback may cancel (and so destroy) the
// request that called it, which must then touch nothing of itself.
thread_local const void* t_runningLink = nullptr;
} // namespace

bool CKHTTPRequest::InNotification()
{
    return t_runningLink != nullptr;
}

bool CKHTTPRequest::OwnerGone()
{
    // Reads the thread's link instead of a member, since the request may already be destroyed when
    // this is asked.
    auto* link = static_cast<const CallbackLink*>(t_runningLink);
    return link && link->owner == nullptr;
}

void CALLBACK CKHTTPRequest::StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                                            DWORD infoLength) noexcept
{
    auto* link = reinterpret_cast<CallbackLink*>(context);
    if (!link)
        return;
    const wchar_t* name = WinHttpStatusName(status);
    if (name)
        Log(KLOG_DEBUG, L"CKHTTPRequest::StatusCallback dwInternetStatus: %s\n", name);
    else
        Log(KLOG_DEBUG, L"unknown dwStatus: %d\n", int(status));
    bool release;
    {
        // Held until the handler is done, which is what makes Cancel on another thread wait. It is
        // recursive because a callback may cancel its own request, and a platform call may deliver
        // the next notification inside this one.
        std::unique_lock<std::recursive_mutex> guard(link->lock);
        ++link->depth;
        // Saved and restored, as a nested notification, even one of another request, must not
        // leave the outer one without its link.
        const void* outer = t_runningLink;
        t_runningLink = link;
        if (CKHTTPRequest* request = link->owner)
        {
            try
            {
                // Two levels, so that a CKException thrown by Rethrow is caught by the outer
                // handlers. Nothing may leave this noexcept function, or the process would end.
                try
                {
                    request->HandleStatusCallback(handle, status, info, infoLength);
                }
                catch (...)
                {
                    KMethodGuard::Rethrow(L"CKHTTPRequest::StatusCallback", __FILE__, __LINE__);
                }
            }
            catch (const CKException& e)
            {
                Log(KLOG_ERROR, L"%s\n",
                    e.GetDescription(CKException::DESC_ALL_ENTRIES | CKException::DESC_STACKTRACE).c_str());
                // The caller may have cancelled (and destroyed) the request meanwhile.
                try
                {
                    // The owner is compared first; only a match shows that request still points to
                    // a live object.
                    if (link->owner == request && request->m_callback && !request->IsCancelled())
                        request->m_callback->ErrorOccured(e);
                }
                catch (...)
                {
                    Log(KLOG_ERROR, L"The receiver of an HTTP error failed.\n");
                }
            }
            catch (...)
            {
            }
        }
        else if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING && handle == link->closedHandle)
            link->closingSeen = true;
        t_runningLink = outer;
        --link->depth;
        // The last notification out frees the link, once the request is detached and the closing
        // of closedHandle was announced, or closedHandle is null.
        release = link->owner == nullptr && link->depth == 0 && (link->closingSeen || !link->closedHandle);
    }
    // Only after the guard is gone: the mutex it unlocks lies in the link.
    if (release)
        delete link;
}

void CKHTTPRequest::RaiseIfTruncated()
{
    KMETHOD_BEGIN(L"CKHTTPRequest::RaiseIfTruncated")
    // A dropped connection can look like the end of the body: compare with the announced length.
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_responseHeaders.find(L"Content-Length");
    if (it == m_responseHeaders.end() || m_verb == L"HEAD")
        return;
    uint64_t expected = _wcstoui64(it->second.c_str(), nullptr, 10);
    // 1000 announced and 600 received raises the error; text that is no number parses as 0 and so
    // passes.
    if (m_received < expected)
        throw K_ERROR(KE_HTTP)
            .AddInfo(L"Path", m_path)
            .AddInfo(L"Content-Length", int64_t(expected), false)
            .AddInfo(L"Received", int64_t(m_received), false);
    KMETHOD_END
}

void CKHTTPRequest::RaiseProxyAuthentication()
{
    KMETHOD_BEGIN(L"CKHTTPRequest::RaiseProxyAuthentication")
    // No credentials are ever offered, so the answer is final: it ends the request as an error that
    // names the proxy rather than as a response the caller might take for the file.
    CKException e = K_ERROR(KE_PROXY_AUTHENTICATION);
    const std::wstring& proxy = m_client->GetSessionProxy();
    if (!proxy.empty())
        e.AddInfo(L"Proxy", proxy);
    throw e.AddInfo(L"Host", m_connection->GetHost())
        .AddInfo(L"Port", int64_t(m_connection->GetPort()), false)
        .AddInfo(L"Path", m_path)
        .AddEntry(KErrorMessage(KE_HTTP_CALLBACK), KE_HTTP_CALLBACK, KMethodGuard::SourceName(__FILE__),
                  __LINE__, kMethodName_);
    KMETHOD_END
}

void CKHTTPRequest::HandleStatusCallback(HINTERNET handle, DWORD status, LPVOID info, DWORD infoLength)
{
    KMETHOD_BEGIN(L"CKHTTPRequest::HandleStatusCallback")
    const wchar_t* name = WinHttpStatusName(status);
    if (name)
        Log(KLOG_DEBUG, L"CKHTTPRequest::HandleStatusCallback  dwInternetStatus: %s\n", name);
    else
        Log(KLOG_DEBUG, L"unknown dwStatus: %d\n", int(status));

    switch (status)
    {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        if (!WinHttpReceiveResponse(handle, nullptr))
            throw K_SYSTEM_ERROR().AddInfo(L"Path", m_path);
        break;
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: {
        DWORD code = FillHeaders();
        if (code == HTTP_STATUS_PROXY_AUTH_REQ)
            RaiseProxyAuthentication();
        KHeaderMap headers;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            headers = m_responseHeaders;
        }
        if (m_callback && !IsCancelled())
            m_callback->HeadersAvailable(code, headers);
        // The receiver may have destroyed this request, so no member is touched before this check.
        if (OwnerGone())
            return;
        if (!WinHttpQueryDataAvailable(handle, nullptr))
            throw K_SYSTEM_ERROR().AddInfo(L"Path", m_path);
        break;
    }
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE: {
        // Zero bytes available is how WinHTTP reports the end of the body.
        DWORD size = info ? *static_cast<DWORD*>(info) : 0;
        if (size > 0)
        {
            ReadData(size);
            break;
        }
        RaiseIfTruncated();
        KBytes body;
        DWORD code;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            body.swap(m_keptBody);
            code = m_statusCode;
        }
        if (m_callback && !IsCancelled())
            m_callback->ResponseReceived(code, body);
        break;
    }
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: {
        if (infoLength == 0)
        {
            // A read that brought nothing: asking again ends the response properly (or tells that
            // it was cut short) instead of leaving the caller waiting for an end that never comes.
            if (!WinHttpQueryDataAvailable(handle, nullptr))
                throw K_SYSTEM_ERROR().AddInfo(L"Path", m_path);
            break;
        }
        // The read buffer itself goes to the callback and comes back after it: a large piece is
        // neither copied nor allocated anew for every read. No read is pending meanwhile.
        KBytes piece;
        piece.swap(m_link->readBuffer);
        const size_t bufferSize = piece.size();
        piece.resize(std::min<size_t>(infoLength, bufferSize));
        {
            // Twice the piece at most, and no more than the body's pace brings in the target time.
            const ULONGLONG took = std::max<ULONGLONG>(1, ::GetTickCount64() - m_readAskedAt);
            // The elapsed time counts as at least 1 ms, because the tick count may not have moved
            // during a quick read and it is the divisor here.
            const ULONGLONG paced = ULONGLONG(infoLength) * ReadTargetMs / took;
            // 65536 bytes in 10 ms: the pace gives 327680 for 50 ms, twice the piece is 131072, so
            // 131072 is next. 8192 bytes in 100 ms: the pace gives 4096, the smallest of the
            // three.
            m_nextReadSize =
                DWORD(std::min<ULONGLONG>({paced, ULONGLONG(infoLength) * 2, ULONGLONG(MaxReadSize)}));
            std::lock_guard<std::mutex> lock(m_lock);
            m_received += infoLength;
        }
        bool taken = m_callback && !IsCancelled() && m_callback->PartialDataReceived(piece);
        if (OwnerGone())
            return;
        if (!taken)
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_keptBody.insert(m_keptBody.end(), piece.begin(), piece.end());
        }
        piece.resize(bufferSize); // a full read leaves nothing to clear
        m_link->readBuffer.swap(piece);
        if (!WinHttpQueryDataAvailable(handle, nullptr))
            throw K_SYSTEM_ERROR().AddInfo(L"Path", m_path);
        break;
    }
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE: {
        DWORD flags = info ? *static_cast<DWORD*>(info) : 0;
        // One failure outside the approvable set, such as a revoked certificate, is enough to
        // leave the approver unasked.
        bool onlyApprovable = (flags & ApprovableFailures) != 0 && (flags & ~ApprovableFailures) == 0;
        if (onlyApprovable && m_approver && m_approver->ApproveCertificate())
        {
            m_connection->SetSecurityFlags(IgnoreApprovedFailures);
            // Noted before Clear gives the handle up, so that the closing notification can be
            // matched against it.
            m_closingHandle = m_handle;
            Clear();
        }
        break;
    }
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        // The old handle is gone now, so the same request is opened and sent again with the
        // connection's new flags. Closings of other handles need nothing.
        if (handle && handle == m_closingHandle)
        {
            m_closingHandle = nullptr;
            OpenImpl();
            Init(m_connection->GetSecurityFlags());
            SendRequestImpl();
        }
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
        auto* result = static_cast<WINHTTP_ASYNC_RESULT*>(info);
        DWORD error = result ? result->dwError : 0;
        // A cancelled operation is no error for the receiver, and neither is one on the handle
        // being replaced, as the request starts over.
        if (error == ERROR_WINHTTP_OPERATION_CANCELLED || (m_closingHandle && handle == m_closingHandle))
            break;
        throw K_SYSTEM_ERROR_CODE(error)
            .AddInfo(L"WinHttpResult", int64_t(result ? result->dwResult : 0), false)
            .AddInfo(L"Host", m_connection->GetHost())
            .AddInfo(L"Port", int64_t(m_connection->GetPort()), false)
            .AddInfo(L"Path", m_path)
            .AddEntry(KErrorMessage(KE_HTTP_CALLBACK), KE_HTTP_CALLBACK, KMethodGuard::SourceName(__FILE__),
                      __LINE__, kMethodName_);
    }
    default:
        break;
    }
    KMETHOD_END
}
