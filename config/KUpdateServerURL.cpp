/*
 * Picks the address of the update configuration: the registry value first, the built-in address
 * when that is empty, and either one passes through the same folder conversion.
 */
#include "KUpdateServerURL.h"
#include "KErrorCodes.h"
#include "KMethodGuard.h"
#include "KRegistry.h"

const wchar_t kUpdateManagerKey[] = L"HKEY_LOCAL_MACHINE\\Software\\Valdor\\Update Manager";
const wchar_t kUpdateURLValue[] = L"UpdateURL";
// The host is the operator's: the build setting KUPDATE_SERVER_HOST (config/CMakeLists.txt).
#ifndef KUPDATE_SERVER_HOST
#error KUPDATE_SERVER_HOST is set by the build
#endif
const wchar_t kDefaultUpdateServerURL[] =
    L"http://" KUPDATE_SERVER_HOST L"/files/support/cirrus/phones/software/internetupdate20.xml";

std::wstring ConvertUpdateServerURLIfNeeded(const std::wstring& url)
{
    KMETHOD_BEGIN(L"ConvertUpdateServerURLIfNeeded")
    if (url.empty())
        throw K_ERROR(KE_UNHANDLED).AddInfo(L"URL", url);
    // back() needs a non-empty string, which the check above ensures. "a/b/" becomes
    // "a/b/internetupdate.xml", while "a/b" is kept.
    if (url.back() == L'/')
        return url + L"internetupdate.xml";
    return url;
    KMETHOD_END
}

std::wstring GetUpdateServerXMLURLFromRegistry()
{
    KMETHOD_BEGIN(L"GetUpdateServerXMLURLFromRegistry")
    std::wstring url = CKRegistry::GetStringValue(kUpdateManagerKey, kUpdateURLValue, std::wstring());
    // An empty result takes the default, so the conversion below is not handed the empty address
    // it rejects.
    if (url.empty())
        url = kDefaultUpdateServerURL;
    return ConvertUpdateServerURLIfNeeded(url);
    KMETHOD_END
}
