#pragma once
#include "KHandle.h"
#include <string>

// A setup package held open so that nobody can write, rename or delete it, whose SHA-1 was
// computed through that same handle: what is started afterwards is what was checked.
class CKVerifiedFile
{
public:
    CKVerifiedFile() = default;
    CKVerifiedFile(const CKVerifiedFile&) = delete;
    CKVerifiedFile& operator=(const CKVerifiedFile&) = delete;
    CKVerifiedFile(CKVerifiedFile&&) = default;
    CKVerifiedFile& operator=(CKVerifiedFile&&) = default;

    // Opens the file (readers only may share it) and hashes it. True when the digest equals the
    // expected hexadecimal text in any case; the file stays open either way until Close.
    bool Open(const std::wstring& path, const std::wstring& expectedSha1);
    void Close() { m_file.reset(); }
    bool IsOpen() const { return m_file.valid(); }
    // The digest found by Open, in hexadecimal.
    const std::wstring& GetActualSha1() const { return m_actualSha1; }

private:
    KFileHandle m_file;
    std::wstring m_actualSha1;
};
