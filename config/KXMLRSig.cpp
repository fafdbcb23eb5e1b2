/*
 * Decides whether an update configuration matches the signature it carries. VerifyXML sets up the
 * key from the certificate and hands over to VerifyXMLHelper, which parses the text, takes the
 * first signature out of the signed element, turns what remains into bytes and has the signature
 * checked against them. The order matters: the signature's value is decoded before its node is
 * removed, and the bytes are made after that. Malformed text or a failed check gives false, while
 * a missing element or signature raises.
 */
#include "KXMLRSig.h"
#include "KMethodGuard.h"
#include "KXmlPath.h"
#include "KXmlText.h"

bool CKXMLRSig::VerifyXML(const std::wstring& xml, const KBytes& certificate, XmlNode* verified)
{
    KMETHOD_BEGIN(L"CKXMLRSig::VerifyXML")
    CKSignature signature;
    signature.Initialize();
    signature.SetPublicKey(certificate);
    return VerifyXMLHelper(xml, signature, verified);
    KMETHOD_END
}

XmlNode* CKXMLRSig::ChooseSignedElement(XmlNode& root)
{
    KMETHOD_BEGIN(L"CKXMLRSig::ChooseSignedElement")
    XmlNode* programs = SelectNode(&root, L"programs");
    if (!programs)
        throw K_ERROR(KE_SIGNATURE_ELEMENT_MISSING);
    return programs;
    KMETHOD_END
}

KBytes CKXMLRSig::GetSignedBytes(const XmlNode& signedElement)
{
    KMETHOD_BEGIN(L"CKXMLRSig::GetSignedBytes")
    std::wstring text = KXmlText::Trim(signedElement.GetXml(XmlWriteSettings()));
    KBytes bytes;
    bytes.reserve(text.size() * 2);
    for (wchar_t c : text)
    {
        // Low byte first, without a byte order mark: "A" gives 41 00.
        bytes.push_back(uint8_t(c & 0xFF));
        bytes.push_back(uint8_t((c >> 8) & 0xFF));
    }
    return bytes;
    KMETHOD_END
}

bool CKXMLRSig::VerifyXMLHelper(const std::wstring& xml, CKSignature& signature, XmlNode* verified)
{
    KMETHOD_BEGIN(L"CKXMLRSig::VerifyXMLHelper")
    XmlNode local;
    // The tree in verified is for use only after true; both false results clear it.
    XmlNode& root = verified ? *verified : local;
    XmlParseSettings settings = XmlParseSettings::Trimmed();
    root.Load(xml, settings);
    if (settings.errorOccurred)
    {
        root.Clear();
        return false;
    }
    XmlNode* signedElement = ChooseSignedElement(root);
    auto signatures = signedElement->GetChildren(L"signature");
    if (signatures.empty())
        throw K_ERROR(KE_SIGNATURE_MISSING);
    KBytes signatureBytes;
    Base64Decode(signatures.front()->GetValue(), signatureBytes);
    // A signature cannot cover itself. Only the first one is taken out; a further one stays part
    // of the checked content.
    signedElement->RemoveChild(signatures.front());
    KBytes content = GetSignedBytes(*signedElement);
    if (signature.VerifySignature(content, signatureBytes))
        return true;
    root.Clear();
    return false;
    KMETHOD_END
}

void CKXMLRSig::Base64Decode(const std::wstring& text, KBytes& bytes)
{
    KMETHOD_BEGIN(L"CKXMLRSig::Base64Decode")
    std::wstring clean;
    clean.reserve(text.size());
    for (wchar_t c : text)
        if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'+' ||
            c == L'/' || c == L'=')
            clean += c;
    // Cleared first, so that the early returns leave it empty.
    bytes.clear();
    if (clean.empty())
        return;
    DWORD size = 0;
    if (!CryptStringToBinaryW(clean.c_str(), DWORD(clean.size()), CRYPT_STRING_BASE64, nullptr, &size, nullptr,
                              nullptr))
        return; // not decodable: an empty signature, which then fails to verify
    // The first call only measured. "QU JD" is cleaned to "QUJD" and gives 3 bytes, "ABC".
    bytes.resize(size);
    if (!CryptStringToBinaryW(clean.c_str(), DWORD(clean.size()), CRYPT_STRING_BASE64, bytes.data(), &size,
                              nullptr, nullptr))
        bytes.clear();
    else
        bytes.resize(size);
    KMETHOD_END
}
