#pragma once
#include "KHTTPConnection.h"
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// An HTTP session on the platform's asynchronous service: one connection and one request per
// SendRequest; every result arrives through the caller's callback.
class CKHTTPClient : public CKWinHttpHandleHolder
{
public:
    class CHTTPCallback : public CKHTTPRequest::CRequestCallback
    {
    protected:
        ~CHTTPCallback() = default;
    };

    static constexpr const wchar_t* UserAgent = L"Valdor Cirrus Update Manager";

    CKHTTPClient();
    ~CKHTTPClient() override;

    void Init(bool flag, const std::wstring& userAgent);
    void SetTimeouts(int resolve, int connect, int send, int receive);
    // Returns once the request was handed to the platform.
    CKHTTPRequest* SendRequest(const std::wstring& verb, const std::wstring& url, const std::wstring& contentType,
                               const KBytes* body, const std::wstring& extraHeaders, CHTTPCallback* callback);
    void InitProxySettings(const std::wstring& url);
    CKHTTPConnection* Connect(const std::wstring& host, int port, DWORD securityFlags);
    // Closes every connection and request (no callback follows) and the session.
    void Clear() override;

    void SetCertificateApprover(std::unique_ptr<CKHTTPRequest::CCertificateApprover> approver);
    CKHTTPRequest::CCertificateApprover* GetCertificateApprover() const { return m_approver.get(); }
    std::vector<CKHTTPConnection*> GetConnections() const;
    const std::wstring& GetProxy() const { return m_proxy; }
    // The proxy the session sends its requests through; empty when they go direct.
    const std::wstring& GetSessionProxy() const { return m_sessionProxy; }
    // Builds the header text sent with a request.
    static std::wstring BuildHeaders(const std::wstring& extraHeaders, const std::wstring& contentType, bool hasBody);

private:
    bool SetSessionProxy(const std::wstring& proxy, const std::wstring& bypass);
    // False (with the platform's error) when the session refuses one.
    bool ApplySessionOptions(HINTERNET session);

    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<CKHTTPConnection>> m_connections;
    std::unique_ptr<CKHTTPRequest::CCertificateApprover> m_approver;
    DWORD m_allowedAuthSchemes = 0; // no credentials are ever offered
    std::wstring m_userName;
    std::wstring m_password;
    std::wstring m_proxy;
    std::wstring m_proxyBypass;
    bool m_proxyInitialised = false;
    // What the session was opened and set up with, to open it again with a proxy.
    std::wstring m_userAgent;
    bool m_timeoutsSet = false;
    int m_timeouts[4] = {};
    std::wstring m_sessionProxy;
};
