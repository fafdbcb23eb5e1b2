/*
 * Compares expected checksums with computed ones, ignoring case, and words them for the log.
 */
#include "KChecksums.h"
#include "KMethodGuard.h"
#include <cwchar>
#include <cwctype>

bool CKChecksums::MatchedBy(const CKChecksums& actual) const
{
    KMETHOD_BEGIN(L"CKChecksums::MatchedBy")
    if (!m_sha1.empty() && _wcsicmp(m_sha1.c_str(), actual.m_sha1.c_str()) != 0)
        return false;
    // An actual SHA-256 left empty fails here when one is expected; an actual checksum that was
    // not expected is ignored.
    if (!m_sha256.empty() && _wcsicmp(m_sha256.c_str(), actual.m_sha256.c_str()) != 0)
        return false;
    return true;
    KMETHOD_END
}

std::wstring CKChecksums::Describe() const
{
    KMETHOD_BEGIN(L"CKChecksums::Describe")
    std::wstring text;
    if (!m_sha1.empty())
        text = L"SHA-1 " + m_sha1;
    if (!m_sha256.empty())
        text += (text.empty() ? L"" : L", ") + std::wstring(L"SHA-256 ") + m_sha256;
    return text;
    KMETHOD_END
}

bool CKChecksums::IsSha256Text(const std::wstring& text)
{
    if (text.size() != 64)
        return false;
    // A prefix or blank fails here even at the right length.
    for (wchar_t c : text)
        if (!std::iswxdigit(c))
            return false;
    return true;
}
