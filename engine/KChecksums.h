#pragma once
#include <string>

// What a package is checked against: its SHA-1, its SHA-256 or both, as hexadecimal text (any
// case). An empty text is not checked. Made from a SHA-1 text alone, it checks as it always did.
class CKChecksums
{
public:
    CKChecksums() = default;
    CKChecksums(const std::wstring& sha1) : m_sha1(sha1) {}
    CKChecksums(const wchar_t* sha1) : m_sha1(sha1 ? sha1 : L"") {}
    CKChecksums(const std::wstring& sha1, const std::wstring& sha256) : m_sha1(sha1), m_sha256(sha256) {}

    const std::wstring& Sha1() const { return m_sha1; }
    const std::wstring& Sha256() const { return m_sha256; }
    bool IsEmpty() const { return m_sha1.empty() && m_sha256.empty(); }
    bool WantsSha256() const { return !m_sha256.empty(); }
    // Every checksum expected here equals the actual one of the same kind.
    bool MatchedBy(const CKChecksums& actual) const;
    // "SHA-1 ab12..., SHA-256 cd34..." for the log.
    std::wstring Describe() const;
    // 64 hexadecimal digits.
    static bool IsSha256Text(const std::wstring& text);

private:
    std::wstring m_sha1;
    std::wstring m_sha256;
};
