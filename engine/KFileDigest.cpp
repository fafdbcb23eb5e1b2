/*
 * Hashes data with SHA-1, and with SHA-256 on request, through the platform's cryptographic
 * provider. File and handle input is read in blocks that go through Update, so several sources add
 * up to one digest. Finish reads the values and closes the object to more data. OfFile runs the
 * whole sequence for one file.
 */
#include "KFileDigest.h"
#include "KErrorCodes.h"
#include "KHandle.h"
#include "KMethodGuard.h"
#include "KStringHelper.h"
#include <vector>

CKFileDigest::CKFileDigest(bool withSha256) : m_withSha256(withSha256)
{
    KMETHOD_BEGIN(L"CKFileDigest::CKFileDigest")
    // The AES provider is the platform's one that knows SHA-256; a verification context needs no
    // key container.
    if (!CryptAcquireContextW(m_provider.put(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        throw K_SYSTEM_ERROR();
    if (!CryptCreateHash(m_provider.get(), CALG_SHA1, 0, 0, m_sha1.put()))
        throw K_SYSTEM_ERROR();
    if (withSha256 && !CryptCreateHash(m_provider.get(), CALG_SHA_256, 0, 0, m_sha256.put()))
        throw K_SYSTEM_ERROR();
    KMETHOD_END
}

void CKFileDigest::Update(const uint8_t* data, size_t size)
{
    KMETHOD_BEGIN(L"CKFileDigest::Update")
    if (m_finished)
        throw K_ERROR(KE_NOT_INITIALIZED);
    // Nothing to add, so data is not touched and may be null.
    if (size == 0)
        return;
    if (!CryptHashData(m_sha1.get(), data, DWORD(size), 0))
        throw K_SYSTEM_ERROR();
    if (m_withSha256 && !CryptHashData(m_sha256.get(), data, DWORD(size), 0))
        throw K_SYSTEM_ERROR();
    KMETHOD_END
}

// Write sharing is not granted: a file open for writing elsewhere is refused, and it cannot be
// opened for writing while it is hashed.
void CKFileDigest::UpdateFromFile(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileDigest::UpdateFromFile")
    KFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", path);
    UpdateFromHandle(file.get(), path);
    KMETHOD_END
}

// Starts at the handle's current position and does not rewind. A successful read of 0 bytes marks
// the end; 150000 bytes take blocks of 65536, 65536 and 18928.
int64_t CKFileDigest::UpdateFromHandle(HANDLE file, const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileDigest::UpdateFromHandle")
    // Large blocks: the hash must keep up with a fast download.
    std::vector<uint8_t> block(1 << 16);
    int64_t total = 0;
    for (;;)
    {
        DWORD read = 0;
        if (!ReadFile(file, block.data(), DWORD(block.size()), &read, nullptr))
            throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", path);
        if (read == 0)
            return total;
        Update(block.data(), read);
        total += read;
    }
    KMETHOD_END
}

std::wstring CKFileDigest::HexValue(const KCryptHash& hash)
{
    KMETHOD_BEGIN(L"CKFileDigest::HexValue")
    DWORD size = 0, length = sizeof(size);
    // The size comes first: 20 bytes for SHA-1 or 32 for SHA-256, so 40 or 64 digits of text.
    if (!CryptGetHashParam(hash.get(), HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &length, 0))
        throw K_SYSTEM_ERROR();
    std::vector<uint8_t> value(size);
    if (!CryptGetHashParam(hash.get(), HP_HASHVAL, value.data(), &size, 0))
        throw K_SYSTEM_ERROR();
    return CKStringHelper::BytesToHexString(value.data(), size);
    KMETHOD_END
}

// The flag is set before the values are read, because reading them ends the platform's hash
// objects; even a failed Finish leaves Update closed.
CKChecksums CKFileDigest::Finish()
{
    KMETHOD_BEGIN(L"CKFileDigest::Finish")
    m_finished = true;
    return CKChecksums(HexValue(m_sha1), m_withSha256 ? HexValue(m_sha256) : std::wstring());
    KMETHOD_END
}

CKChecksums CKFileDigest::OfFile(const std::wstring& path, const CKChecksums& expected)
{
    KMETHOD_BEGIN(L"CKFileDigest::OfFile")
    CKFileDigest digest(expected.WantsSha256());
    digest.UpdateFromFile(path);
    return digest.Finish();
    KMETHOD_END
}
