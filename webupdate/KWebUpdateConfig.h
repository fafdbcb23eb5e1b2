#pragma once
#include "KHTTPClient.h"
#include "KMutexLock.h"
#include "KWebUpdateConfigCallback.h"
#include <string>

// Downloads the update configuration from the update server and checks its signature against the
// certificate carried in the program. Each download that is not cancelled ends in exactly one
// OnConfigDownloaded.
class CKWebUpdateConfig
{
public:
    static constexpr int CertificateResourceId = 999;
    static constexpr const wchar_t* CertificateResourceType = L"CERTIFICATES";

    CKWebUpdateConfig(bool clientFlag, const std::wstring& userAgent);
    ~CKWebUpdateConfig();
    CKWebUpdateConfig(const CKWebUpdateConfig&) = delete;
    CKWebUpdateConfig& operator=(const CKWebUpdateConfig&) = delete;

    // A given URL is used as it is; without one the registry's or the built-in address. Returns the
    // address used, as soon as the request is on its way.
    std::wstring StartConfigDownload(CKWebUpdateConfigCallback* callback, const std::wstring& url);
    // No notification follows once this returns.
    void CancelConfigDownload();
    void InitializeHTTPClientIfNeeded();

    static std::wstring GetUpdateServerXMLURLFromRegistry();
    static std::wstring ConvertUpdateServerURLIfNeeded(const std::wstring& url);
    // The verified document, re-written from the tree that was checked (without its signature),
    // when its signature holds and its serial is not older than the last accepted one; 50006 with
    // the URL otherwise.
    static std::wstring GetResponseXML(const KBytes& body, const std::wstring& url);
    // A larger body is not an update configuration; the download stops there.
    static constexpr size_t MaxConfigSize = 16u << 20;

private:
    // The request's callback; turns every outcome into one notification of the owner's callback.
    class __UpdateDLCallback : public CKHTTPClient::CHTTPCallback
    {
    public:
        explicit __UpdateDLCallback(CKWebUpdateConfig* owner);

        void ErrorOccured(const CKException& e) override;
        void ResponseReceived(DWORD statusCode, const KBytes& body) override;
        bool PartialDataReceived(const KBytes& data) override;
        void HeadersAvailable(DWORD statusCode, const KHeaderMap& headers) override;

        // Guards the owner's callback, URL and notified flag, and the count below.
        CKMutexLock m_lock;
        // Body bytes of the current download so far.
        size_t m_received = 0;

    private:
        void Notify(const std::wstring& xml);

        CKWebUpdateConfig* m_owner;
    };

    bool m_clientFlag;
    std::wstring m_userAgent;
    CKWebUpdateConfigCallback* m_callback = nullptr;
    std::wstring m_url;
    // Set once the current download was reported; a second report is dropped.
    bool m_notified = false;
    // Declared before the client, which is destroyed first and so ends its callbacks first.
    __UpdateDLCallback m_dlCallback;
    CKHTTPClient m_client;
};
