/*
 * Ties a WinHTTP connection handle to the requests that live on it. Callers get plain pointers
 * from OpenRequest and GetRequests; the connection stays the owner, and those pointers end with
 * Clear or the destructor.
 */
#pragma once
#include "KHTTPRequest.h"
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CKHTTPClient;

// One connection handle per request target; owns the requests opened on it.
class CKHTTPConnection : public CKWinHttpHandleHolder
{
public:
    explicit CKHTTPConnection(CKHTTPClient* client);
    ~CKHTTPConnection() override;

    void Init(const std::wstring& host, int port, DWORD securityFlags);
    CKHTTPRequest* OpenRequest(const std::wstring& verb, const std::wstring& url,
                               const std::vector<std::wstring>& acceptTypes = {});
    void Clear() override;

    static void CALLBACK StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                                        DWORD infoLength) noexcept;
    static void HandleStatusCallback(DWORD status) noexcept;

    CKHTTPClient* GetClient() const { return m_client; }
    const std::wstring& GetHost() const { return m_host; }
    int GetPort() const { return m_port; }
    DWORD GetSecurityFlags() const;
    void SetSecurityFlags(DWORD flags);
    CKHTTPRequest* AddRequest(std::unique_ptr<CKHTTPRequest> request);
    std::vector<CKHTTPRequest*> GetRequests() const;

private:
    // Not owned: Init takes the session handle from it, and requests opened here get the same
    // pointer.
    CKHTTPClient* m_client;
    std::wstring m_host;
    int m_port = 0;
    // Guards the two fields below; notification threads read and write the flags.
    mutable std::mutex m_lock;
    DWORD m_securityFlags = 0;
    std::vector<std::unique_ptr<CKHTTPRequest>> m_requests;
};
