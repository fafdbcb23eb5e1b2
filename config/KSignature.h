#pragma once
#include "KBytes.h"
#include "KCryptHandles.h"
#include <string>

// RSA signature verification over SHA-1 and SHA-1 digests, on the platform's RSA provider.
class CKSignature
{
public:
    // The description text given to the platform's sign and verify calls; it is hashed in, so the
    // signing tool passes the same text.
    static constexpr const wchar_t* SignatureDescription = L"Valdor Update";

    CKSignature();
    ~CKSignature();

    // A temporary verification context: hashing and public keys need no key container, and
    // profiles without one (or several threads creating it at once) must not break the check.
    void Initialize();
    // Imports the subject public key of a DER certificate (X.509 or PKCS #7).
    void SetPublicKey(const KBytes& certificate);
    bool VerifySignature(const KBytes& content, const KBytes& signature);
    bool VerifyHelper(KCryptHash digest, const KBytes& signature);
    KCryptHash CalculateSHA1Helper(const KBytes& content);
    KCryptHash CalculateSHA1Helper(const std::wstring& filePath);
    // Adds bytes to a digest made by CalculateSHA1Helper, for data hashed as it arrives.
    void UpdateSHA1(KCryptHash& digest, const uint8_t* data, size_t size);
    void GetHashValueHelper(KCryptHash digest, KBytes& value);
    // The SHA-1 digest of a file as 20 raw bytes.
    void CalculateSHA1Hash(const std::wstring& filePath, KBytes& value);

private:
    void RequireInitialized(const wchar_t* function) const;
    // A signature that cannot come from the imported key: not the key's length, or a value not
    // below its modulus (both little-endian).
    bool IsOutOfKeyRange(const KBytes& signature) const;

    KCryptProv m_provider;
    KCryptKey m_publicKey;
};
