#include "KWebUpdateConfig.h"
#include "KBufMalloc.h"
#include "KFileUtilities.h"
#include "KLockHolder.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KResource.h"
#include "KUpdateSerial.h"
#include "KUpdateServerURL.h"
#include "KXMLRSig.h"

CKWebUpdateConfig::CKWebUpdateConfig(bool clientFlag, const std::wstring& userAgent)
    : m_clientFlag(clientFlag), m_userAgent(userAgent), m_dlCallback(this)
{
}

CKWebUpdateConfig::~CKWebUpdateConfig()
{
    KLOGGED_BEGIN(L"CKWebUpdateConfig::~CKWebUpdateConfig")
    {
        CKLockHolder holder(&m_dlCallback.m_lock);
        m_callback = nullptr;
    }
    m_client.Clear();
    KLOGGED_END
}

std::wstring CKWebUpdateConfig::StartConfigDownload(CKWebUpdateConfigCallback* callback,
                                                    const std::wstring& url)
{
    KMETHOD_BEGIN(L"CKWebUpdateConfig::StartConfigDownload")
    const std::wstring address = url.empty() ? GetUpdateServerXMLURLFromRegistry() : url;
    bool running = false;
    {
        CKLockHolder holder(&m_dlCallback.m_lock);
        running = m_callback && !m_notified;
    }
    // A download still running is superseded: its answer must not pass for the new one's.
    if (running)
        m_client.Clear();
    {
        CKLockHolder holder(&m_dlCallback.m_lock);
        m_callback = callback;
        m_url = address;
        m_notified = false;
        m_dlCallback.m_received = 0;
    }
    try
    {
        InitializeHTTPClientIfNeeded();
        m_client.SendRequest(L"GET", address, L"", nullptr, L"", &m_dlCallback);
    }
    catch (...)
    {
        // The caller learns of this failure from the exception alone.
        CKLockHolder holder(&m_dlCallback.m_lock);
        m_callback = nullptr;
        throw;
    }
    return address;
    KMETHOD_END
}

void CKWebUpdateConfig::CancelConfigDownload()
{
    KMETHOD_BEGIN(L"CKWebUpdateConfig::CancelConfigDownload")
    Log(KLOG_DEBUG, L"CKWebUpdateConfig::CancelConfigDownload");
    // Waits for a notification already running; none starts after it.
    m_client.Clear();
    CKLockHolder holder(&m_dlCallback.m_lock);
    m_callback = nullptr;
    KMETHOD_END
}

void CKWebUpdateConfig::InitializeHTTPClientIfNeeded()
{
    KMETHOD_BEGIN(L"CKWebUpdateConfig::InitializeHTTPClientIfNeeded")
    if (m_client.GetHandle())
        return;
    m_client.Init(m_clientFlag, m_userAgent);
    m_client.SetTimeouts(60000, 60000, 30000, 300000);
    KMETHOD_END
}

std::wstring CKWebUpdateConfig::GetUpdateServerXMLURLFromRegistry()
{
    KMETHOD_BEGIN(L"CKWebUpdateConfig::GetUpdateServerXMLURLFromRegistry")
    return ::GetUpdateServerXMLURLFromRegistry();
    KMETHOD_END
}

std::wstring CKWebUpdateConfig::ConvertUpdateServerURLIfNeeded(const std::wstring& url)
{
    KMETHOD_BEGIN(L"CKWebUpdateConfig::ConvertUpdateServerURLIfNeeded")
    return ::ConvertUpdateServerURLIfNeeded(url);
    KMETHOD_END
}

std::wstring CKWebUpdateConfig::GetResponseXML(const KBytes& body, const std::wstring& url)
{
    KMETHOD_BEGIN(L"CKWebUpdateConfig::GetResponseXML")
    if (body.size() > MaxConfigSize)
        throw K_ERROR(KE_UPDATE_CONFIG_CORRUPTED)
            .AddInfo(L"URL", url)
            .AddInfo(L"Size", int64_t(body.size()), false);
    // The signing tool writes UTF-8 without a mark.
    const std::wstring xml =
        CKFileUtilities::FileContentToString(body.data(), body.size(), KENC_UTF8_ELSE_ANSI);
    CKBufMalloc resource;
    CKResource::LoadBinaryResource(nullptr, CertificateResourceId, CertificateResourceType, resource);
    KBytes certificate;
    {
        CKLockHolder holder(&resource);
        const auto* bytes = static_cast<const uint8_t*>(resource.GetBuf());
        certificate.assign(bytes, bytes + resource.GetSize());
    }
    XmlNode verified;
    if (!CKXMLRSig::VerifyXML(xml, certificate, &verified))
        throw K_ERROR(KE_UPDATE_CONFIG_CORRUPTED).AddInfo(L"URL", url);
    CKUpdateSerial::Check(*CKXMLRSig::ChooseSignedElement(verified), url);
    // The caller parses this again without trimming: written without line breaks, that parse reads
    // exactly the values that were verified.
    XmlWriteSettings compact;
    compact.lineBreaks = false;
    return verified.GetXml(compact);
    KMETHOD_END
}

CKWebUpdateConfig::__UpdateDLCallback::__UpdateDLCallback(CKWebUpdateConfig* owner) : m_owner(owner)
{
    KLOGGED_BEGIN(L"CKWebUpdateConfig::__UpdateDLCallback::__UpdateDLCallback")
    // Made now: the first notifications may race to make it otherwise.
    m_lock.Init(L"", false);
    KLOGGED_END
}

void CKWebUpdateConfig::__UpdateDLCallback::Notify(const std::wstring& xml)
{
    KMETHOD_BEGIN(L"CKWebUpdateConfig::__UpdateDLCallback::Notify")
    // Marked first: should the callee raise, the client's error report must not notify again.
    m_owner->m_notified = true;
    m_owner->m_callback->OnConfigDownloaded(xml);
    KMETHOD_END
}

void CKWebUpdateConfig::__UpdateDLCallback::ErrorOccured(const CKException&)
{
    // Called from the client's error handler on the platform's thread: nothing may leave here.
    KLOGGED_BEGIN(L"CKWebUpdateConfig::__UpdateDLCallback::ErrorOccured")
    // The client has logged the error already.
    CKLockHolder holder(&m_lock);
    if (m_owner->m_callback && !m_owner->m_notified)
        Notify(std::wstring());
    KLOGGED_END
}

void CKWebUpdateConfig::__UpdateDLCallback::ResponseReceived(DWORD statusCode, const KBytes& body)
{
    KMETHOD_BEGIN(L"CKWebUpdateConfig::__UpdateDLCallback::ResponseReceived")
    CKLockHolder holder(&m_lock);
    if (!m_owner->m_callback || m_owner->m_notified)
        return;
    // A failed check leaves here; the client logs it and reports it through ErrorOccured.
    const std::wstring xml = statusCode == 200 ? GetResponseXML(body, m_owner->m_url) : std::wstring();
    Notify(xml);
    KMETHOD_END
}

bool CKWebUpdateConfig::__UpdateDLCallback::PartialDataReceived(const KBytes& data)
{
    KMETHOD_BEGIN(L"CKWebUpdateConfig::__UpdateDLCallback::PartialDataReceived")
    CKLockHolder holder(&m_lock);
    m_received += data.size();
    // A server that sends without end must not fill the memory: the request ends with an error.
    if (m_received > MaxConfigSize)
        throw K_ERROR(KE_UPDATE_CONFIG_CORRUPTED)
            .AddInfo(L"URL", m_owner->m_url)
            .AddInfo(L"Size", int64_t(m_received), false);
    return false; // the whole body is checked at once
    KMETHOD_END
}

void CKWebUpdateConfig::__UpdateDLCallback::HeadersAvailable(DWORD, const KHeaderMap&)
{
    KMETHOD_BEGIN(L"CKWebUpdateConfig::__UpdateDLCallback::HeadersAvailable")
    KMETHOD_END
}
