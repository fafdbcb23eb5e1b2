#pragma once
#include "KBytes.h"
#include "KException.h"
#include "KWinHttpHandleHolder.h"
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CKHTTPConnection;
class CKHTTPClient;

// Response headers: name to value, names compared exactly; a repeated name keeps every value in
// the order received, and a lookup (find) yields the first.
using KHeaderMap = std::multimap<std::wstring, std::wstring>;

// One request on the platform's asynchronous HTTP service. Results arrive through the callback on
// the platform's threads.
class CKHTTPRequest : public CKWinHttpHandleHolder
{
public:
    class CRequestCallback
    {
    public:
        virtual void ErrorOccured(const CKException& e) = 0;
        virtual void ResponseReceived(DWORD statusCode, const KBytes& body) = 0;
        // True when the callee took the piece; otherwise the request keeps it for ResponseReceived.
        virtual bool PartialDataReceived(const KBytes& data) = 0;
        virtual void HeadersAvailable(DWORD statusCode, const KHeaderMap& headers) = 0;

    protected:
        ~CRequestCallback() = default;
    };

    // Asked when a server certificate fails the authority, name or date checks. The default refuses:
    // a certificate that failed its checks is never trusted unless an approver says so.
    class CCertificateApprover
    {
    public:
        virtual ~CCertificateApprover() = default;
        virtual bool ApproveCertificate() { return false; }
    };

    static constexpr DWORD ApprovableFailures = WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA |
                                                WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID |
                                                WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID;
    // Every notification but the pair that brackets each receive inside a read: those come for every
    // few kilobytes of a body, say nothing the read's completion does not, and cost more than the
    // bytes they announce.
    static constexpr DWORD NotificationMask =
        WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS & ~DWORD(WINHTTP_CALLBACK_FLAG_RECEIVE_RESPONSE);
    static constexpr DWORD IgnoreApprovedFailures = SECURITY_FLAG_IGNORE_UNKNOWN_CA |
                                                    SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                                                    SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;

    CKHTTPRequest(CKHTTPConnection* connection, CKHTTPClient* client);
    ~CKHTTPRequest() override;

    static CKHTTPRequest* Open(CKHTTPConnection* connection, const std::wstring& verb,
                               const std::wstring& path, int scheme, bool secure,
                               const std::vector<std::wstring>& acceptTypes,
                               const std::wstring& referrer = L"");
    void OpenImpl();
    void Init(DWORD securityFlags);
    void SetCallback(CRequestCallback* callback, CCertificateApprover* approver);
    void SendRequest(const std::wstring& headers, const KBytes* body);
    void SendRequestImpl();
    // Asks for the next piece of the body: at least what is available, more on a fast link.
    void ReadData(DWORD available);
    DWORD FillHeaders();
    // Parses a raw header block (status line first, lines separated by CR LF) into the map.
    static void ParseHeaders(const std::wstring& raw, KHeaderMap& headers);

    // Ends the request for good: no callback of the caller runs after this returns (except one
    // already running on the calling thread).
    void Cancel();

    static void CALLBACK StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                                        DWORD infoLength) noexcept;
    void HandleStatusCallback(HINTERNET handle, DWORD status, LPVOID info, DWORD infoLength);

    const std::wstring& GetPath() const { return m_path; }
    DWORD GetStatusCode() const { return m_statusCode; }

private:
    // What the platform holds as the request's context. It outlives the request until the platform
    // has announced the closing of the last handle, so that a notification already on its way never
    // reaches a destroyed request; its lock keeps Cancel and a running notification apart.
    struct CallbackLink
    {
        std::recursive_mutex lock;
        CKHTTPRequest* owner = nullptr;
        HINTERNET closedHandle = nullptr;
        bool closingSeen = false;
        int depth = 0;
        // The target of the running read. Closing the handle does not end a pending read (Wine fills
        // it later, up to its size): its memory must live as long as the handle, not the request.
        // Touched only by notifications, under the lock.
        KBytes readBuffer;
    };

    bool IsCancelled();
    // True when a callback of the notification running on this thread cancelled the request.
    static bool OwnerGone();

public:
    // True while a notification of any request runs on this thread.
    static bool InNotification();

private:
    void RaiseIfTruncated();
    [[noreturn]] void RaiseProxyAuthentication();

    CKHTTPConnection* m_connection;
    CKHTTPClient* m_client;
    std::wstring m_verb;
    std::wstring m_path;
    int m_scheme = 0;
    bool m_secure = false;
    std::vector<std::wstring> m_acceptTypes;
    std::wstring m_referrer;
    std::wstring m_headers;
    KBytes m_body;
    CRequestCallback* m_callback = nullptr;
    CCertificateApprover* m_approver = nullptr;
    HINTERNET m_closingHandle = nullptr;

    CallbackLink* m_link;
    std::mutex m_lock; // guards the fields below; never held while the caller's callback runs
    bool m_cancelled = false;
    KBytes m_keptBody;
    uint64_t m_received = 0;
    DWORD m_statusCode = 0;
    KHeaderMap m_responseHeaders;
    // The size of the next read and when the running one was asked for (notifications only).
    DWORD m_nextReadSize = 0;
    ULONGLONG m_readAskedAt = 0;

public:
    // A read asks for more than is available only as much as the body's pace brings in ReadTargetMs,
    // at most twice the last piece and MaxReadSize: few notifications on a fast link, and a slow one
    // still reports progress often.
    static constexpr DWORD MaxReadSize = 1024 * 1024;
    static constexpr DWORD ReadTargetMs = 50;
};
