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
    static constexpr const wchar_t* KeyContainer = L"Valdor Digital Signatures";

    CKSignature();
    ~CKSignature();

    void Initialize();
    // Imports the subject public key of a DER certificate (X.509 or PKCS #7).
    void SetPublicKey(const KBytes& certificate);
    bool VerifySignature(const KBytes& content, const KBytes& signature);
    bool VerifyHelper(KCryptHash digest, const KBytes& signature);
    KCryptHash CalculateSHA1Helper(const KBytes& content);
    KCryptHash CalculateSHA1Helper(const std::wstring& filePath);
    void GetHashValueHelper(KCryptHash digest, KBytes& value);
    // The SHA-1 digest of a file as 20 raw bytes.
    void CalculateSHA1Hash(const std::wstring& filePath, KBytes& value);

private:
    void RequireInitialized(const wchar_t* function) const;

    KCryptProv m_provider;
    KCryptKey m_publicKey;
};
