#pragma once
#include "KChecksums.h"
#include "KCryptHandles.h"
#include <cstddef>
#include <cstdint>
#include <string>

// The SHA-1 of data, and its SHA-256 when asked for, in one pass over it, on the platform's
// provider that knows both.
class CKFileDigest
{
public:
    explicit CKFileDigest(bool withSha256);
    CKFileDigest(const CKFileDigest&) = delete;
    CKFileDigest& operator=(const CKFileDigest&) = delete;

    void Update(const uint8_t* data, size_t size);
    // Adds the whole content of a file.
    void UpdateFromFile(const std::wstring& path);
    // Adds what is left to read through an open handle (named by path in errors); returns the bytes.
    int64_t UpdateFromHandle(HANDLE file, const std::wstring& path);
    // The digests as lower-case hexadecimal text; the SHA-256 is empty unless asked for. Ends the
    // digest: further updates raise.
    CKChecksums Finish();

    // The checksums of a file, the SHA-256 only when expected asks for it.
    static CKChecksums OfFile(const std::wstring& path, const CKChecksums& expected);

private:
    static std::wstring HexValue(const KCryptHash& hash);

    KCryptProv m_provider;
    KCryptHash m_sha1;
    KCryptHash m_sha256;
    bool m_withSha256;
    bool m_finished = false;
};
