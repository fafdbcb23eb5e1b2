#pragma once
#include "KSignature.h"
#include <string>

// Signs update configurations for the update server: the counterpart of CKXMLRSig, built from the
// same XML writer so that signer and verifier hash the same bytes.
class CKUpdateSigner
{
public:
    // Creates an RSA signing key pair: the private key blob, readable by the current user only, and a
    // self-signed DER certificate. Refuses, writing nothing, when either file exists.
    static void GenerateKeyPair(const std::wstring& keyFile, const std::wstring& certificateFile,
                                const std::wstring& subject);
    // Returns the document with a fresh "signature" element as the last child of "programs". A
    // serial (decimal digits), when given, is set as the signed element's "serial" attribute first.
    static std::wstring SignXml(const std::wstring& xml, const KBytes& privateKeyBlob,
                                const std::wstring& serial = L"");
    static std::wstring ReadTextFile(const std::wstring& path);
    static void WriteUtf8File(const std::wstring& path, const std::wstring& text);
    static KBytes ReadBytes(const std::wstring& path);
    static void WriteBytes(const std::wstring& path, const KBytes& bytes);
};
