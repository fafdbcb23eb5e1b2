/*
 * Reads the proxy configuration through WinHTTP and, where it names an .ins file, fetches that
 * file to get the script address from it.
 */
#include "KProxySettings.h"
#include "KHandle.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include <urlmon.h>
#include <windows.h>
#include <winhttp.h>

void GetIEProxySettings(std::wstring& proxy, std::wstring& bypass, std::wstring& autoConfigUrl, bool& autoDetect)
{
    KMETHOD_BEGIN(L"GetIEProxySettings")
    proxy.clear();
    bypass.clear();
    autoConfigUrl.clear();
    autoDetect = false;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config))
        return;
    // WinHTTP leaves these three strings to the caller to free; the holders cover each return
    // below.
    KGlobalMem a(config.lpszProxy), b(config.lpszProxyBypass), c(config.lpszAutoConfigUrl);
    proxy = config.lpszProxy ? config.lpszProxy : L"";
    bypass = config.lpszProxyBypass ? config.lpszProxyBypass : L"";
    autoDetect = config.fAutoDetect != FALSE;
    // A named proxy wins: autoConfigUrl stays empty, though autoDetect is already set.
    if (!proxy.empty())
        return;
    std::wstring url = config.lpszAutoConfigUrl ? config.lpszAutoConfigUrl : L"";
    std::wstring lower = url;
    for (auto& ch : lower)
        ch = wchar_t(towlower(ch));
    // The length test keeps size() - 4 from wrapping round. PROXY.INS, nine characters, is
    // compared from position 5.
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, L".ins") == 0)
    {
        wchar_t cached[MAX_PATH] = {};
        if (FAILED(URLDownloadToCacheFileW(nullptr, url.c_str(), cached, MAX_PATH, 0, nullptr)))
        {
            Log(KLOG_DEBUG, L"Reading .ins file failed.\n");
            return;
        }
        wchar_t value[2050] = {};
        GetPrivateProfileStringW(L"URL", L"AutoConfigJSURL", L"", value, 2050, cached);
        url = value;
    }
    autoConfigUrl = url;
    KMETHOD_END
}
