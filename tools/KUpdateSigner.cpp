/*
 * Creates the RSA key pair and certificate for update signing, and puts a signature into an update
 * configuration. Key creation goes through a named CryptoAPI container that is removed again,
 * whereas signing imports the key blob into a temporary context, so the two share nothing but the
 * format of the blob. SignXml works on text in memory; the file helpers below it load and store
 * such text and the raw key and certificate bytes. No state is kept between calls.
 */
#include "KUpdateSigner.h"
#include "KFormat.h"
#include "KMethodGuard.h"
#include "KNewFile.h"
#include "KUpdateSerial.h"
#include "KXMLRSig.h"
#include "KXmlText.h"

namespace
{
const wchar_t* const kSignerContainer = L"Valdor Update Signing Tool";
}

void CKUpdateSigner::GenerateKeyPair(const std::wstring& keyFile, const std::wstring& certificateFile,
                                     const std::wstring& subject)
{
    KMETHOD_BEGIN(L"CKUpdateSigner::GenerateKeyPair")
    // A key in use is never replaced: the clients carry its certificate.
    for (const std::wstring& file : {keyFile, certificateFile})
        if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES)
            throw K_ERROR_MSG(L"The file \"" + file +
                                  L"\" exists already; genkey never overwrites a key or certificate.",
                              KE_INVALID_PARAMETER);
    // A fresh container each time; it is removed again so that no key stays behind in the profile.
    HCRYPTPROV tmp = 0;
    // CRYPT_NEWKEYSET fails when the container exists, so one left by an interrupted run is
    // deleted first. The result is ignored because having nothing to delete is the normal case.
    CryptAcquireContextW(&tmp, kSignerContainer, nullptr, PROV_RSA_FULL, CRYPT_DELETEKEYSET);
    KCryptProv prov;
    if (!CryptAcquireContextW(prov.put(), kSignerContainer, nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET))
        throw K_SYSTEM_ERROR();
    struct ContainerRemover
    {
        ~ContainerRemover()
        {
            HCRYPTPROV p = 0;
            CryptAcquireContextW(&p, kSignerContainer, nullptr, PROV_RSA_FULL, CRYPT_DELETEKEYSET);
        }
    } remover;
    KCryptKey key;
    // The upper 16 bits of the flags hold the key length, the lower ones the options: 2048 shifted
    // by 16 plus CRYPT_EXPORTABLE gives 0x08000001. Without CRYPT_EXPORTABLE the private key
    // export below would fail.
    if (!CryptGenKey(prov.get(), AT_SIGNATURE, (2048u << 16) | CRYPT_EXPORTABLE, key.put()))
        throw K_SYSTEM_ERROR();

    DWORD nameSize = 0;
    std::wstring x500 = L"CN=" + subject;
    // The subject is parsed as part of an X.500 string, so an unquoted comma in it starts a
    // further name part.
    if (!CertStrToNameW(X509_ASN_ENCODING, x500.c_str(), CERT_X500_NAME_STR, nullptr, nullptr, &nameSize, nullptr))
        throw K_SYSTEM_ERROR();
    KBytes name(nameSize);
    if (!CertStrToNameW(X509_ASN_ENCODING, x500.c_str(), CERT_X500_NAME_STR, nullptr, name.data(), &nameSize,
                        nullptr))
        throw K_SYSTEM_ERROR();
    CERT_NAME_BLOB nameBlob{nameSize, name.data()};
    CRYPT_KEY_PROV_INFO provInfo{};
    provInfo.pwszContainerName = const_cast<wchar_t*>(kSignerContainer);
    provInfo.dwProvType = PROV_RSA_FULL;
    provInfo.dwKeySpec = AT_SIGNATURE;
    SYSTEMTIME start, end;
    GetSystemTime(&start);
    end = start;
    end.wYear += 10;
    KCertContext cert(CertCreateSelfSignCertificate(prov.get(), &nameBlob, 0, &provInfo, nullptr, &start, &end,
                                                    nullptr));
    if (!cert)
        throw K_SYSTEM_ERROR();
    DWORD blobSize = 0;
    if (!CryptExportKey(key.get(), 0, PRIVATEKEYBLOB, 0, nullptr, &blobSize))
        throw K_SYSTEM_ERROR();
    KBytes blob(blobSize);
    if (!CryptExportKey(key.get(), 0, PRIVATEKEYBLOB, 0, blob.data(), &blobSize))
        throw K_SYSTEM_ERROR();
    blob.resize(blobSize);
    // Holds a reference and is declared after blob, so it clears the key bytes before the vector
    // frees them, whether the writes below succeed or throw.
    struct Wipe
    {
        KBytes& bytes;
        ~Wipe() { SecureZeroMemory(bytes.data(), bytes.size()); }
    } wipe{blob};
    CKNewFile::Write(keyFile, blob, true);
    try
    {
        CKNewFile::Write(
            certificateFile,
            KBytes(cert.get()->pbCertEncoded, cert.get()->pbCertEncoded + cert.get()->cbCertEncoded), false);
    }
    catch (const CKException&)
    {
        // A key without its certificate is of no use and must not stay behind.
        DeleteFileW(keyFile.c_str());
        throw;
    }
    KMETHOD_END
}

// The order matters: old signatures go and the serial is set before the bytes are taken, so the
// signature covers the serial; the new signature is appended afterwards and so is not part of what
// it signs. An empty serial leaves an existing serial attribute as it is.
std::wstring CKUpdateSigner::SignXml(const std::wstring& xml, const KBytes& privateKeyBlob,
                                     const std::wstring& serial)
{
    KMETHOD_BEGIN(L"CKUpdateSigner::SignXml")
    XmlNode root;
    XmlParseSettings settings = XmlParseSettings::Trimmed();
    root.Load(xml, settings);
    if (settings.errorOccurred)
        throw K_ERROR_MSG(L"The document is not well-formed: " + settings.errorMessage, KE_INVALID_PARAMETER);
    XmlNode* programs = CKXMLRSig::ChooseSignedElement(root);
    // Re-signing: no earlier signature may stay inside the signed element.
    for (XmlNode* old : programs->GetChildren(L"signature"))
        programs->RemoveChild(old);
    if (!serial.empty())
    {
        uint64_t number = 0;
        if (!CKUpdateSerial::Parse(serial, number))
            throw K_ERROR_MSG(L"A serial is a decimal number: " + serial, KE_INVALID_PARAMETER);
        if (XmlAttribute* existing = programs->GetAttribute(CKUpdateSerial::AttributeName))
            existing->SetValue(serial);
        else
            programs->AppendAttribute(CKUpdateSerial::AttributeName, serial);
    }
    KBytes content = CKXMLRSig::GetSignedBytes(*programs);

    KCryptProv prov;
    // A verify context has no stored container, so the imported private key is not saved in the
    // user's profile.
    if (!CryptAcquireContextW(prov.put(), nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        throw K_SYSTEM_ERROR();
    KCryptKey key;
    if (!CryptImportKey(prov.get(), privateKeyBlob.data(), DWORD(privateKeyBlob.size()), 0, 0, key.put()))
        throw K_SYSTEM_ERROR();
    KCryptHash hash;
    if (!CryptCreateHash(prov.get(), CALG_SHA1, 0, 0, hash.put()) ||
        !CryptHashData(hash.get(), content.data(), DWORD(content.size()), 0))
        throw K_SYSTEM_ERROR();
    DWORD sigSize = 0;
    // The description is hashed along with the content, so verification needs the same string.
    if (!CryptSignHashW(hash.get(), AT_SIGNATURE, CKSignature::SignatureDescription, 0, nullptr, &sigSize))
        throw K_SYSTEM_ERROR();
    KBytes sig(sigSize);
    if (!CryptSignHashW(hash.get(), AT_SIGNATURE, CKSignature::SignatureDescription, 0, sig.data(), &sigSize))
        throw K_SYSTEM_ERROR();
    DWORD chars = 0;
    const DWORD b64 = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    // Without a buffer the count includes the terminating null, with one it does not: a 256-byte
    // signature from a 2048-bit key asks for 345 characters, then reports 344, and the resize
    // below drops the null.
    CryptBinaryToStringW(sig.data(), sigSize, b64, nullptr, &chars);
    std::wstring text(chars, L'\0');
    if (!CryptBinaryToStringW(sig.data(), sigSize, b64, &text[0], &chars))
        throw K_SYSTEM_ERROR();
    text.resize(chars);
    programs->AppendChild(L"signature", KXmlText::Trim(text));
    // The declaration promises UTF-8 while the string is still wide, so the caller must store it
    // as UTF-8, as WriteUtf8File does.
    return L"<?xml version=\"1.0\" encoding=\"utf-8\"?>" + root.GetXml() + L"\r\n";
    KMETHOD_END
}

KBytes CKUpdateSigner::ReadBytes(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKUpdateSigner::ReadBytes")
    KFileHandle f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!f)
        throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", path);
    LARGE_INTEGER size{};
    GetFileSizeEx(f.get(), &size);
    KBytes bytes(size_t(size.QuadPart));
    DWORD read = 0;
    // An empty file skips the read and yields an empty array; a read shorter than the size counts
    // as a failure.
    if (!bytes.empty() && (!ReadFile(f.get(), bytes.data(), DWORD(bytes.size()), &read, nullptr) || read != bytes.size()))
        throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", path);
    return bytes;
    KMETHOD_END
}

// Replaces an existing file, and nobody else can open it until the handle closes.
void CKUpdateSigner::WriteBytes(const std::wstring& path, const KBytes& bytes)
{
    KMETHOD_BEGIN(L"CKUpdateSigner::WriteBytes")
    KFileHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!f)
        throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", path);
    DWORD written = 0;
    if (!bytes.empty() && (!WriteFile(f.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) || written != bytes.size()))
        throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", path);
    KMETHOD_END
}

std::wstring CKUpdateSigner::ReadTextFile(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKUpdateSigner::ReadTextFile")
    KBytes b = ReadBytes(path);
    // UTF-16 little-endian after its byte order mark: FF FE 41 00 gives (4 - 2) / 2 = 1 character.
    // Anything else is taken as UTF-8, with or without a mark.
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return std::wstring(reinterpret_cast<const wchar_t*>(b.data() + 2), (b.size() - 2) / 2);
    size_t skip = b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    return KUtf8ToWide(std::string(b.begin() + skip, b.end()));
    KMETHOD_END
}

void CKUpdateSigner::WriteUtf8File(const std::wstring& path, const std::wstring& text)
{
    // No byte order mark is written; ReadTextFile takes such a file as UTF-8.
    KMETHOD_BEGIN(L"CKUpdateSigner::WriteUtf8File")
    std::string utf8 = KWideToUtf8(text);
    WriteBytes(path, KBytes(utf8.begin(), utf8.end()));
    KMETHOD_END
}
