#include "KSitePaths.h"
#include "KErrorCodes.h"
#include "KException.h"
#include "KFileUtilities.h"
#include "KMethodGuard.h"
#include "KSiteRefusal.h"
#include "KStringHelper.h"
#include "KURLHelpers.h"
#include "KXmlPath.h"
#include <cwctype>
#include <windows.h>

namespace
{
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    return text.size() >= prefix.size() && _wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

bool IsHexDigest(const std::wstring& text)
{
    if (text.size() != 64)
        return false;
    for (wchar_t c : text)
        if (!iswxdigit(c))
            return false;
    return true;
}
} // namespace

std::wstring CKSitePaths::WithSlash(const std::wstring& url)
{
    return url.empty() || url.back() == L'/' ? url : url + L'/';
}

std::wstring CKSitePaths::Lower(std::wstring text)
{
    if (!text.empty())
        CharLowerBuffW(&text[0], DWORD(text.size()));
    return text;
}

std::wstring CKSitePaths::SiteRelativePath(const std::wstring& path, const std::wstring& downloadsFolder,
                                           const std::wstring& baseUrl)
{
    KMETHOD_BEGIN(L"CKSitePaths::SiteRelativePath")
    std::wstring relative;
    if (path.find(L"://") != std::wstring::npos)
    {
        const std::wstring base = WithSlash(baseUrl);
        if (base.empty() || !StartsWithNoCase(path, base))
            throw KSITE_REFUSE(L"The template names \"" + path +
                               L"\", which is not under the site's address. Name packages relative to the "
                               L"site root, or give the address the site is served at (--base-url).");
        std::wstring rest = path.substr(base.size());
        if (rest.find_first_of(L"?#") != std::wstring::npos)
            throw KSITE_REFUSE(L"The template names \"" + path +
                               L"\" with a query or fragment; a static site "
                               L"serves files only.");
        // The server decodes what the client sent: the file has the decoded name.
        relative = URLDecode(rest);
    }
    else
    {
        // The client escapes a relative path itself (spaces become %20), so the name is literal; a
        // "%" would be sent as is and decoded by the server into another name.
        if (path.find_first_of(L"%?#") != std::wstring::npos)
            throw KSITE_REFUSE(L"The template names \"" + path +
                               L"\": a relative package path may not contain %, ? or #.");
        relative = downloadsFolder + CKFileUtilities::SetPathSeparator(path, L'/');
    }
    CheckRelativePath(relative, path);
    return relative;
    KMETHOD_END
}

bool CKSitePaths::IsDeviceName(const std::wstring& segment)
{
    // Windows looks at the name before the first dot, without trailing blanks.
    std::wstring stem = segment.substr(0, segment.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    stem = Lower(stem);
    if (stem == L"con" || stem == L"prn" || stem == L"aux" || stem == L"nul" || stem == L"conin$" ||
        stem == L"conout$")
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, L"com") == 0 || stem.compare(0, 3, L"lpt") == 0) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

void CKSitePaths::CheckRelativePath(const std::wstring& relative, const std::wstring& named)
{
    KMETHOD_BEGIN(L"CKSitePaths::CheckRelativePath")
    // Each segment one plain file or folder name inside the site: nothing above the root, no drive,
    // no stream, and only characters that every client escapes the same way.
    bool bad = relative.empty() || relative.front() == L'/';
    bool device = false;
    for (const std::wstring& segment : CKStringHelper::Split(relative, L"/"))
    {
        if (segment.empty() || segment == L"." || segment == L".." || segment.back() == L'.' ||
            segment.back() == L' ')
            bad = true;
        for (wchar_t c : segment)
            if (c < 0x20 || c > 0x7e || wcschr(L"\\:*\"<>|%?#", c))
                bad = true;
        device = device || IsDeviceName(segment);
    }
    if (bad)
        throw KSITE_REFUSE(L"The template names \"" + named +
                           L"\", which is not a plain path inside the site (ASCII names, no \"..\", "
                           L"no drive, no empty or dotted segments).");
    // Opening such a name reads or writes the device, never a file.
    if (device)
        throw KSITE_REFUSE(L"The template names \"" + named +
                           L"\", which holds a Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9).");
    KMETHOD_END
}

std::wstring CKSitePaths::DownloadsFolder(const XmlNode& root, const std::wstring& baseUrl)
{
    KMETHOD_BEGIN(L"CKSitePaths::DownloadsFolder")
    // Clients resolve relative package paths against this address when the configuration names one.
    const XmlNode* server = SelectNode(&root, L"updateserver");
    const std::wstring downloads =
        server ? server->GetAttributeValue(L"downloadsurl").value_or(std::wstring()) : std::wstring();
    if (downloads.empty())
        return std::wstring();
    if (downloads.find(L"://") == std::wstring::npos)
        throw KSITE_REFUSE(L"The template's downloadsurl \"" + downloads + L"\" is not an absolute address.");
    // The folder of a file in it: "" at the site root, else "folder/".
    const std::wstring probe = SiteRelativePath(WithSlash(downloads) + L"x", L"", baseUrl);
    return probe.substr(0, probe.size() - 1);
    KMETHOD_END
}

std::wstring CKSitePaths::ContentPath(const std::wstring& sha256, const std::wstring& fileName)
{
    return std::wstring(ContentFolder) + L"/" + Lower(sha256) + L"/" + fileName;
}

bool CKSitePaths::IsContentPath(const std::wstring& relative)
{
    const std::vector<std::wstring> segments = CKStringHelper::Split(relative, L"/");
    // ... "packages" / digest / file name, the file directly in the digest's folder.
    const size_t n = segments.size();
    return n >= 3 && _wcsicmp(segments[n - 3].c_str(), ContentFolder) == 0 && IsHexDigest(segments[n - 2]) &&
           !segments[n - 1].empty();
}
