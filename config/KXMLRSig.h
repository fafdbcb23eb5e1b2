#pragma once
#include "KSignature.h"
#include "KXmlNode.h"
#include <string>

// Checks the signed "programs" element of an update configuration.
class CKXMLRSig
{
public:
    // With verified given, it receives the tree that was checked (its signature removed), so that
    // the caller uses exactly what the signature covers rather than parsing the text again.
    // A document that is not well-formed is refused (false), as the signing tool refuses it.
    static bool VerifyXML(const std::wstring& xml, const KBytes& certificate, XmlNode* verified = nullptr);
    static bool VerifyXMLHelper(const std::wstring& xml, CKSignature& signature, XmlNode* verified = nullptr);
    // The root's first "programs" child; 50001 when there is none.
    static XmlNode* ChooseSignedElement(XmlNode& root);
    // Characters outside the Base64 alphabet are dropped before decoding.
    static void Base64Decode(const std::wstring& text, KBytes& bytes);
    // The bytes a signature covers: the signed element (its signature already removed) written with
    // the default settings, trimmed, as UTF-16LE code units.
    static KBytes GetSignedBytes(const XmlNode& signedElement);
};
