/*
 * Checks RSA signatures over SHA-1 digests through the Windows CryptoAPI. Initialize has to come
 * first, since hashing and key import both need its provider; verification also needs a key from
 * SetPublicKey. Content, in memory or in a file, is turned into an open hash object, which can
 * take more data before it is verified or read out as bytes. A signature that does not match gives
 * false, while a missing setup step or a failing system call throws.
 */
#include "KSignature.h"
#include "KMethodGuard.h"

CKSignature::CKSignature() = default;
// Members are destroyed in reverse order of declaration, so the key goes before the provider it
// was imported into.
CKSignature::~CKSignature() = default;

// Takes the caller's name and stores it under the name the error macros use, so that the exception
// points to the method that was called too early.
void CKSignature::RequireInitialized(const wchar_t* function) const
{
    const wchar_t* const kMethodName_ = function;
    if (!m_provider)
        throw K_ERROR(KE_NOT_INITIALIZED);
}

void CKSignature::Initialize()
{
    // The key belongs to the old provider and must be dropped before it. Calling Initialize again
    // therefore requires a new SetPublicKey, and if no provider can be acquired the object stays
    // uninitialized.
    KMETHOD_BEGIN(L"CKSignature::Initialize")
    m_publicKey.reset();
    m_provider.reset();
    HCRYPTPROV prov = 0;
    if (!CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        throw K_SYSTEM_ERROR();
    m_provider.reset(prov);
    KMETHOD_END
}

// The new key replaces the old one only after a successful import, so a failure leaves the earlier
// key in use. The certificate context is needed only during the import.
void CKSignature::SetPublicKey(const KBytes& certificate)
{
    KMETHOD_BEGIN(L"CKSignature::SetPublicKey")
    RequireInitialized(kMethodName_);
    KCertContext cert(CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, certificate.data(),
                                                   DWORD(certificate.size())));
    if (!cert)
        throw K_SYSTEM_ERROR().AddInfo(L"Certificate size", int64_t(certificate.size()), false);
    HCRYPTKEY key = 0;
    if (!CryptImportPublicKeyInfo(m_provider.get(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                  &cert.get()->pCertInfo->SubjectPublicKeyInfo, &key))
        throw K_SYSTEM_ERROR();
    m_publicKey.reset(key);
    KMETHOD_END
}

bool CKSignature::VerifySignature(const KBytes& content, const KBytes& signature)
{
    KMETHOD_BEGIN(L"CKSignature::VerifySignature")
    return VerifyHelper(CalculateSHA1Helper(content), signature);
    KMETHOD_END
}

// Verifying finishes the hash, and CryptoAPI accepts no more data into it afterwards. A caller
// that streams data must have added all of it by then.
bool CKSignature::VerifyHelper(KCryptHash digest, const KBytes& signature)
{
    KMETHOD_BEGIN(L"CKSignature::VerifyHelper")
    RequireInitialized(kMethodName_);
    if (!m_publicKey)
        throw K_ERROR(KE_NOT_INITIALIZED);
    // Another key's signature can lie beyond this key's modulus, which the provider refuses as a
    // general failure; that is a bad signature, while every other provider failure is an error.
    if (IsOutOfKeyRange(signature))
        return false;
    if (CryptVerifySignatureW(digest.get(), signature.data(), DWORD(signature.size()), m_publicKey.get(),
                              SignatureDescription, 0))
        return true;
    // The error code is read at once, before another call can replace it.
    DWORD err = GetLastError();
    if (err == DWORD(NTE_BAD_SIGNATURE))
        return false;
    throw K_SYSTEM_ERROR_CODE(err);
    KMETHOD_END
}

// Exports the public key to get at its modulus. The blob holds a BLOBHEADER, an RSAPUBKEY and then
// the modulus, lowest byte first; its size is checked before each part is used.
bool CKSignature::IsOutOfKeyRange(const KBytes& signature) const
{
    KMETHOD_BEGIN(L"CKSignature::IsOutOfKeyRange")
    DWORD size = 0;
    if (!CryptExportKey(m_publicKey.get(), 0, PUBLICKEYBLOB, 0, nullptr, &size))
        throw K_SYSTEM_ERROR();
    KBytes blob(size);
    if (!CryptExportKey(m_publicKey.get(), 0, PUBLICKEYBLOB, 0, blob.data(), &size))
        throw K_SYSTEM_ERROR();
    const size_t header = sizeof(BLOBHEADER) + sizeof(RSAPUBKEY);
    if (size < header)
        throw K_SYSTEM_ERROR_CODE(DWORD(NTE_BAD_KEY));
    const auto* rsa = reinterpret_cast<const RSAPUBKEY*>(blob.data() + sizeof(BLOBHEADER));
    // A 2048-bit key gives 256 bytes, and a signature of any other length is out of range.
    const size_t length = rsa->bitlen / 8;
    if (size < header + length)
        throw K_SYSTEM_ERROR_CODE(DWORD(NTE_BAD_KEY));
    if (signature.size() != length)
        return true;
    const uint8_t* modulus = blob.data() + header;
    // Compares from the highest byte, which is the last one, and the first difference decides.
    // With signature bytes 05 80 and modulus bytes 01 90, 80 is below 90, so the signature is in
    // range although its low byte is larger.
    for (size_t i = length; i-- > 0;)
        if (signature[i] != modulus[i])
            return signature[i] > modulus[i];
    return true; // equal to the modulus
    KMETHOD_END
}

// The returned hash is still open, so UpdateSHA1 can continue it. Empty content is valid and gives
// a fresh hash to start streaming with.
KCryptHash CKSignature::CalculateSHA1Helper(const KBytes& content)
{
    KMETHOD_BEGIN(L"CKSignature::CalculateSHA1Helper")
    RequireInitialized(kMethodName_);
    KCryptHash hash;
    if (!CryptCreateHash(m_provider.get(), CALG_SHA1, 0, 0, hash.put()))
        throw K_SYSTEM_ERROR();
    if (!content.empty() && !CryptHashData(hash.get(), content.data(), DWORD(content.size()), 0))
        throw K_SYSTEM_ERROR();
    return hash;
    KMETHOD_END
}

KCryptHash CKSignature::CalculateSHA1Helper(const std::wstring& filePath)
{
    KMETHOD_BEGIN(L"CKSignature::CalculateSHA1Helper")
    RequireInitialized(kMethodName_);
    // While the file is being hashed, others may read, rename or delete it, but not open it for
    // writing.
    KFileHandle file(CreateFileW(filePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", filePath);
    KCryptHash hash;
    if (!CryptCreateHash(m_provider.get(), CALG_SHA1, 0, 0, hash.put()))
        throw K_SYSTEM_ERROR();
    // Large blocks: the hash must keep up with a fast download.
    std::vector<uint8_t> block(1 << 16);
    for (;;)
    {
        DWORD read = 0;
        if (!ReadFile(file.get(), block.data(), DWORD(block.size()), &read, nullptr))
            throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", filePath);
        if (read == 0)
            break;
        if (!CryptHashData(hash.get(), block.data(), read, 0))
            throw K_SYSTEM_ERROR();
    }
    return hash;
    KMETHOD_END
}

void CKSignature::UpdateSHA1(KCryptHash& digest, const uint8_t* data, size_t size)
{
    KMETHOD_BEGIN(L"CKSignature::UpdateSHA1")
    RequireInitialized(kMethodName_);
    if (size && !CryptHashData(digest.get(), data, DWORD(size), 0))
        throw K_SYSTEM_ERROR();
    KMETHOD_END
}

// The first query gives the digest length, 20 bytes for SHA-1, and the second the digest itself.
// Reading the value finishes the hash, so no data can be added afterwards.
void CKSignature::GetHashValueHelper(KCryptHash digest, KBytes& value)
{
    KMETHOD_BEGIN(L"CKSignature::GetHashValueHelper")
    DWORD size = 0, len = sizeof(size);
    if (!CryptGetHashParam(digest.get(), HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &len, 0))
        throw K_SYSTEM_ERROR();
    value.resize(size);
    if (!CryptGetHashParam(digest.get(), HP_HASHVAL, value.data(), &size, 0))
        throw K_SYSTEM_ERROR();
    value.resize(size);
    KMETHOD_END
}

void CKSignature::CalculateSHA1Hash(const std::wstring& filePath, KBytes& value)
{
    KMETHOD_BEGIN(L"CKSignature::CalculateSHA1Hash")
    GetHashValueHelper(CalculateSHA1Helper(filePath), value);
    KMETHOD_END
}
