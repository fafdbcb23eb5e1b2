// Path text of CKFileUtilities: no file-system access here.
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KMethodGuard.h"

namespace
{
bool IsSep(wchar_t c) { return c == L'/' || c == L'\\'; }

size_t LastSep(const std::wstring& path) { return path.find_last_of(L"/\\"); }

const wchar_t kLongPrefix[] = L"\\\\?\\";
const wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";
} // namespace

std::wstring CKFileUtilities::GetFilenameFromPath(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::GetFilenameFromPath")
    size_t sep = LastSep(path);
    return sep == std::wstring::npos ? path : path.substr(sep + 1);
    KMETHOD_END
}

std::wstring CKFileUtilities::GetPathFromFilename(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::GetPathFromFilename")
    size_t sep = LastSep(path);
    return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
    KMETHOD_END
}

std::wstring CKFileUtilities::GetFilenameWithoutExtension(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::GetFilenameWithoutExtension")
    std::wstring name = GetFilenameFromPath(path);
    size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
    KMETHOD_END
}

std::wstring CKFileUtilities::GetFileExtension(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::GetFileExtension")
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || dot == 0)
        return std::wstring();
    size_t sep = LastSep(path);
    if (sep != std::wstring::npos && (dot < sep || dot == sep + 1))
        return std::wstring();
    return path.substr(dot);
    KMETHOD_END
}

std::wstring CKFileUtilities::EnsurePathSeparatorAtEnd(const std::wstring& path, const std::wstring& separator)
{
    KMETHOD_BEGIN(L"CKFileUtilities::EnsurePathSeparatorAtEnd")
    if (path.empty() || IsSep(path.back()))
        return path;
    return path + separator;
    KMETHOD_END
}

std::wstring CKFileUtilities::ConcatPathname(const std::wstring& first, const std::wstring& second)
{
    KMETHOD_BEGIN(L"CKFileUtilities::ConcatPathname")
    if (second.empty())
        return first;
    if (first.empty())
        throw K_ERROR(KE_INVALID_PARAMETER)
            .AddInfo(L"CKFileUtilities::ConcatPathname() str1", first)
            .AddInfo(L"CKFileUtilities::ConcatPathname() str2", second);
    std::wstring tail = IsSep(second.front()) ? second.substr(1) : second;
    return EnsurePathSeparatorAtEnd(first, L"\\") + tail;
    KMETHOD_END
}

std::wstring CKFileUtilities::SetPathSeparator(const std::wstring& path, wchar_t separator)
{
    KMETHOD_BEGIN(L"CKFileUtilities::SetPathSeparator")
    std::wstring out = path;
    for (wchar_t& c : out)
        if (IsSep(c))
            c = separator;
    return out;
    KMETHOD_END
}

void CKFileUtilities::GetStartEndSeparators(const std::wstring& path, std::wstring& start, std::wstring& end)
{
    KMETHOD_BEGIN(L"CKFileUtilities::GetStartEndSeparators")
    size_t b = 0;
    while (b < path.size() && IsSep(path[b]))
        ++b;
    start = path.substr(0, b);
    size_t e = path.size();
    while (e > b && IsSep(path[e - 1]))
        --e;
    end = path.substr(e);
    KMETHOD_END
}

bool CKFileUtilities::IsRelativePath(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::IsRelativePath")
    if (path.size() >= 2 && path[1] == L':')
        return false;
    return !(path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\');
    KMETHOD_END
}

std::wstring CKFileUtilities::MakeAbsolutePath(const std::wstring& base, const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::MakeAbsolutePath")
    if (!IsRelativePath(path))
        return path;
    if (base.empty())
        throw K_ERROR(KE_INVALID_PARAMETER).AddInfo(L"Path", path);
    std::wstring joined = EnsurePathSeparatorAtEnd(base, L"\\") + path;
    std::wstring lead, trail;
    GetStartEndSeparators(joined, lead, trail);

    std::vector<std::wstring> parts;
    size_t pos = 0;
    while (pos < joined.size())
    {
        size_t sep = joined.find_first_of(L"/\\", pos);
        if (sep == std::wstring::npos)
            sep = joined.size();
        std::wstring part = joined.substr(pos, sep - pos);
        pos = sep + 1;
        if (part.empty())
            continue;
        if (part != L"..")
            parts.push_back(part);
        // A ".." with nothing before it is dropped; it never climbs over a drive.
        else if (!parts.empty() && parts.back() != L".." && parts.back().find(L':') == std::wstring::npos)
            parts.pop_back();
    }
    std::wstring out = lead;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? L"\\" : L"") + parts[i];
    return out + (parts.empty() ? L"" : trail);
    KMETHOD_END
}

std::wstring CKFileUtilities::GetUnicodePath(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::GetUnicodePath")
    std::wstring p = SetPathSeparator(path, L'\\');
    if (IsRelativePath(p) || p.compare(0, 4, kLongPrefix) == 0)
        return p;
    if (p.compare(0, 2, L"\\\\") == 0)
        return kLongUncPrefix + p.substr(2);
    return kLongPrefix + p;
    KMETHOD_END
}

std::wstring CKFileUtilities::RemoveUnicodePath(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::RemoveUnicodePath")
    if (path.compare(0, 8, kLongUncPrefix) == 0)
        return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, kLongPrefix) == 0)
        return path.substr(4);
    return path;
    KMETHOD_END
}

std::wstring CKFileUtilities::FormatFileSize(uint64_t size, bool rightToLeft)
{
    KMETHOD_BEGIN(L"CKFileUtilities::FormatFileSize")
    static const wchar_t* const units[] = {L"B", L"kB", L"MB", L"GB"};
    double value = double(size);
    int divisions = 0;
    while (value >= 2048.0 && divisions < 3)
    {
        value /= 1024.0;
        ++divisions;
    }
    unsigned long long rounded = (unsigned long long)(value + 0.5);
    if (rightToLeft)
        return KFormat(L"%c%s %I64u%c", wchar_t(0x202A), units[divisions], rounded, wchar_t(0x202C));
    return KFormat(L"%I64u %s", rounded, units[divisions]);
    KMETHOD_END
}
