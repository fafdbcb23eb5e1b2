#include "KUpdateSerial.h"
#include "KUpdateSettingsLock.h"
#include "KErrorCodes.h"
#include "KException.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KRegistry.h"
#include "KUpdateServerURL.h"

bool CKUpdateSerial::Parse(const std::wstring& text, uint64_t& serial)
{
    // At most 19 digits: always below the 64-bit limit.
    if (text.empty() || text.size() > 19)
        return false;
    uint64_t value = 0;
    for (wchar_t c : text)
    {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + uint64_t(c - L'0');
    }
    serial = value;
    return true;
}

uint64_t CKUpdateSerial::GetAccepted()
{
    KMETHOD_BEGIN(L"CKUpdateSerial::GetAccepted")
    uint64_t serial = 0;
    if (!Parse(CKRegistry::GetStringValue(kUpdateManagerKey, ValueName, std::wstring()), serial))
        return 0;
    return serial;
    KMETHOD_END
}

void CKUpdateSerial::Check(const XmlNode& signedElement, const std::wstring& url)
{
    KMETHOD_BEGIN(L"CKUpdateSerial::Check")
    const XmlAttribute* attribute = signedElement.GetAttribute(AttributeName);
    if (!attribute)
        return;
    uint64_t serial = 0;
    if (!Parse(attribute->GetValue(), serial))
        throw K_ERROR(KE_UPDATE_CONFIG_CORRUPTED)
            .AddInfo(L"URL", url)
            .AddInfo(L"Serial", attribute->GetValue());
    // A run that accepts a lower serial at the same moment must not write it over this one. Without
    // the lock the check is still made; only that race stays open.
    CKUpdateSettingsLock lock;
    const uint64_t accepted = GetAccepted();
    if (serial < accepted)
    {
        Log(KLOG_ERROR, L"Update config serial %s is lower than the accepted serial %s.\n",
            std::to_wstring(serial).c_str(), std::to_wstring(accepted).c_str());
        throw K_ERROR(KE_UPDATE_CONFIG_CORRUPTED)
            .AddInfo(L"URL", url)
            .AddInfo(L"Serial", std::to_wstring(serial))
            .AddInfo(L"Accepted serial", std::to_wstring(accepted));
    }
    if (serial == accepted)
        return;
    try
    {
        CKRegistry::SetValue(kUpdateManagerKey, ValueName, std::to_wstring(serial));
    }
    catch (const CKException& e)
    {
        // The file itself is good; only the protection against an older one is weaker.
        Log(KLOG_WARNING, L"The update config serial %s could not be stored: %s\n",
            std::to_wstring(serial).c_str(), e.GetFullDescription().c_str());
    }
    KMETHOD_END
}
