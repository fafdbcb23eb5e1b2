/*
 * Splits, joins, escapes and unescapes URLs with the help of WinHTTP and the shell API. CombineURL
 * uses CrackURL twice: once to see whether the URL already names a host, and once to take the base
 * URL apart. URLEncode and URLDecode share one buffer-growing helper and differ only in the shell
 * call they pass to it. The functions keep no state between calls.
 */
#include "KURLHelpers.h"
#include "KException.h"
#include "KFormat.h"
#include "KMethodGuard.h"
#include <vector>
#include <windows.h>
#include <shlwapi.h>
#include <winhttp.h>

namespace
{
// The parts point into the URL and have no terminator of their own, so the length is essential. A
// null out means that the caller does not want this part.
void Assign(std::wstring* out, const wchar_t* text, DWORD length)
{
    if (out)
        *out = text && length ? std::wstring(text, length) : std::wstring();
}

// Runs one of the shell's URL conversions, growing the buffer when it asks for more.
template <typename Fn> std::wstring ShellConvert(const std::wstring& text, Fn fn)
{
    // An escaped character can take three places, as a space does in "%20", so this first guess is
    // usually enough.
    std::vector<wchar_t> buf(text.size() * 3 + 64);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        DWORD len = DWORD(buf.size());
        HRESULT hr = fn(text.c_str(), buf.data(), &len);
        if (SUCCEEDED(hr))
            return std::wstring(buf.data(), wcsnlen(buf.data(), buf.size()));
        // Only a request for a larger buffer is worth a second try; len then holds the size
        // needed. Any other failure returns the text unchanged, so callers get no error.
        if (hr != E_POINTER || len <= buf.size())
            break;
        buf.assign(len + 1, L'\0');
    }
    return text;
}
} // namespace

// Any output pointer may be null. The others are cleared before parsing, so they hold zero or
// empty text if the call throws.
void CrackURL(const std::wstring& url, int* scheme, std::wstring* host, std::wstring* path,
              std::wstring* extraInfo, std::wstring* userName, std::wstring* password, int* port)
{
    KMETHOD_BEGIN(L"CrackURL")
    if (scheme)
        *scheme = 0;
    if (port)
        *port = 0;
    for (std::wstring* out : {host, path, extraInfo, userName, password})
        if (out)
            out->clear();

    // Null pointers with non-zero lengths ask for pointers into the URL itself.
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = DWORD(-1);
    parts.dwHostNameLength = DWORD(-1);
    parts.dwUrlPathLength = DWORD(-1);
    parts.dwExtraInfoLength = DWORD(-1);
    parts.dwUserNameLength = DWORD(-1);
    parts.dwPasswordLength = DWORD(-1);
    ::SetLastError(0);
    if (!::WinHttpCrackUrl(url.c_str(), DWORD(url.size()), 0, &parts))
    {
        const DWORD err = ::GetLastError();
        if (err != 0)
            throw CKException::FromWin32(err, KMethodGuard::SourceName(__FILE__), __LINE__, kMethodName_)
                .AddInfo(L"URL", url);
        return;
    }
    if (scheme)
        *scheme = int(parts.nScheme);
    if (port)
        *port = int(parts.nPort);
    Assign(host, parts.lpszHostName, parts.dwHostNameLength);
    Assign(path, parts.lpszUrlPath, parts.dwUrlPathLength);
    Assign(extraInfo, parts.lpszExtraInfo, parts.dwExtraInfoLength);
    Assign(userName, parts.lpszUserName, parts.dwUserNameLength);
    Assign(password, parts.lpszPassword, parts.dwPasswordLength);
    KMETHOD_END
}

std::wstring CombineURL(const std::wstring& url, const std::wstring& baseUrl)
{
    KMETHOD_BEGIN(L"CombineURL")
    // A relative URL makes the parser fail; that only means it has no host.
    std::wstring urlHost;
    try
    {
        CrackURL(url, nullptr, &urlHost, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    catch (const CKException&)
    {
        urlHost.clear();
    }
    if (!urlHost.empty())
        return url;

    int scheme = 0, port = 0;
    std::wstring host, path, user, password;
    try
    {
        CrackURL(baseUrl, &scheme, &host, &path, nullptr, &user, &password, &port);
    }
    catch (const CKException&)
    {
        scheme = port = 0;
        host.clear(), path.clear(), user.clear(), password.clear();
    }
    std::wstring result = scheme == INTERNET_SCHEME_HTTPS ? L"https:" : L"http:";
    result += L"//";
    // Credentials are carried over only when the base has both a user name and a password.
    if (!user.empty() && !password.empty())
        result += KFormat(L"%s:%s@", user.c_str(), password.c_str());
    result += host;
    if (port != 0)
        result += KFormat(L":%d", port);
    result += path.empty() ? std::wstring(L"/") : path;
    result += url;
    return result;
    KMETHOD_END
}

std::wstring URLEncode(const std::wstring& text)
{
    KMETHOD_BEGIN(L"URLEncode")
    return ShellConvert(
        text, [](const wchar_t* in, wchar_t* out, DWORD* len) { return ::UrlEscapeW(in, out, len, 0); });
    KMETHOD_END
}

std::wstring URLDecode(const std::wstring& text)
{
    KMETHOD_BEGIN(L"URLDecode")
    return ShellConvert(text, [](const wchar_t* in, wchar_t* out, DWORD* len) {
        // The shell function takes a non-const pointer because it can also work in place. Without
        // the in-place flag it writes only to out, so the cast does not let it change the caller's
        // text.
        return ::UrlUnescapeW(const_cast<wchar_t*>(in), out, len, 0);
    });
    KMETHOD_END
}
