/*
 * Signs a small installer document, alters the signed text in many ways, and checks which
 * alterations verification accepts, refuses or answers with an error code. The in-process tests
 * hand signed text and certificate bytes straight from CKUpdateSigner to CKXMLRSig. The KSignTool
 * tests start the built executable instead and judge it by its exit code and by the files it
 * leaves behind. Both kinds read the development key pair from the build tree, so that pair has to
 * be built first.
 */
#include "KException.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KTestSupport.h"
#include "KUpdateSigner.h"
#include "KXMLRSig.h"
#include "KTestText.h"
#include <algorithm>
#include <functional>
#include <vector>
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

using ktest::Replace;

namespace
{
// Single quotes and two-space indents are deliberate input: the cases below search the signed text
// for double quotes and tabs, the form SignXml writes. Edits to this text must keep the ids,
// versions and names those searches rely on.
const wchar_t* kConfig = L"<installer version='2'>\r\n"
                         L"  <settings x='1'/>\r\n"
                         L"  <programs count=\"2\">\r\n"
                         L"    <program id='a' version='1.0'><name>A &amp; B &gt; C</name></program>\r\n"
                         L"    <program id='b' version='2.0'><name>Second</name></program>\r\n"
                         L"  </programs>\r\n"
                         L"</installer>";

KBytes DevKey()
{
    return CKUpdateSigner::ReadBytes(KTEST_BUILT("devkeys/update-signing.key"));
}
KBytes DevCert()
{
    return CKUpdateSigner::ReadBytes(KTEST_BUILT("devkeys/update-signing.cer"));
}

// Cuts out the Base64 text between the first pair of signature tags. The 11 is the length of
// "<signature>", so the document must hold that element and its start tag must carry no
// attributes.
std::wstring SignatureText(const std::wstring& signedXml)
{
    size_t a = signedXml.find(L"<signature>") + 11, b = signedXml.find(L"</signature>");
    return signedXml.substr(a, b - a);
}

// 1 valid, 0 invalid, or the error code raised.
int Check(const std::wstring& xml, const KBytes& cert)
{
    try
    {
        return CKXMLRSig::VerifyXML(xml, cert) ? 1 : 0;
    }
    catch (const CKException& e)
    {
        // Folding the error into the result lets one table hold all three outcomes; a code raised
        // as 0 or 1 would be mistaken for a plain answer.
        return e.GetLastErrorCode();
    }
}
} // namespace

TEST(CKUpdateSigner, SignedDocumentVerifiesAndTamperingIsCaught)
{
    const KBytes cert = DevCert();
    ASSERT_FALSE(cert.empty());
    const std::wstring good = CKUpdateSigner::SignXml(kConfig, DevKey());
    const std::wstring sig = SignatureText(good);
    // Base64 carries 3 bytes in 4 characters, so 300 characters stand for about 225 signature
    // bytes. The length also leaves room for the cases that cut the text at 40 characters or in
    // half.
    ASSERT_GT(sig.size(), 300u);

    // A second key pair made by the same tool: its signatures must not verify with the first certificate.
    ktest::TempDir dir;
    CKUpdateSigner::GenerateKeyPair(dir / L"other.key", dir / L"other.cer", L"Other");
    // The same document is signed here, so the key is the one thing that differs from the good
    // copy.
    const std::wstring foreign =
        CKUpdateSigner::SignXml(kConfig, CKUpdateSigner::ReadBytes(dir / L"other.key"));

    // Layout, quote style, an escaped or literal ">" and content outside programs may change
    // without breaking the signature; values and ids inside programs may not. A signature outside
    // programs counts as missing, while a second one inside makes the document invalid. The swap
    // goes through TMP to keep the two ids apart: a,b becomes TMP,b, then TMP,a, then b,a.
    // "!!!***" has no character of the Base64 alphabet, so nothing is left to decode, and the
    // answer is 0 rather than an error.
    struct Case
    {
        const char* what;
        std::wstring xml;
        // Compared with the result of Check: 1, 0 or a KE_ code.
        int expected;
    } cases[] = {
        {"as signed", good, 1},
        {"re-indented",
         Replace(Replace(good, L"\r\n\t\t<program", L"\n      <program"), L"\r\n\t<programs", L"<programs"),
         1},
        {"re-quoted", Replace(good, L"id=\"a\"", L"id='a'"), 1},
        {"entity for a literal", Replace(good, L"B &gt; C", L"B > C"), 1},
        {"content outside programs", Replace(good, L"x=\"1\"", L"x=\"changed\""), 1},
        {"base64 broken by line breaks", Replace(good, sig, sig.substr(0, 40) + L"\r\n  " + sig.substr(40)),
         1},
        {"attribute changed", Replace(good, L"version=\"2.0\"", L"version=\"2.1\""), 0},
        {"text changed", Replace(good, L"Second", L"Secont"), 0},
        {"programs swapped",
         Replace(Replace(Replace(good, L"id=\"a\"", L"id=\"TMP\""), L"id=\"b\"", L"id=\"a\""), L"id=\"TMP\"",
                 L"id=\"b\""),
         0},
        {"signature removed", Replace(good, L"<signature>" + sig + L"</signature>", L""),
         KE_SIGNATURE_MISSING},
        {"signature outside programs",
         Replace(Replace(good, L"<signature>" + sig + L"</signature>", L""), L"<settings",
                 L"<signature>" + sig + L"</signature><settings"),
         KE_SIGNATURE_MISSING},
        {"duplicated signature",
         Replace(good, L"</programs>", L"<signature>" + sig + L"</signature></programs>"), 0},
        {"no programs element", L"<installer><signature>" + sig + L"</signature></installer>",
         KE_SIGNATURE_ELEMENT_MISSING},
        {"truncated base64", Replace(good, sig, sig.substr(0, sig.size() / 2)), 0},
        {"garbage base64", Replace(good, sig, L"!!!***"), 0},
        {"another key", foreign, 0},
        // a value above any key's modulus, as another key's signature can be
        {"signature out of the key's range",
         Replace(good, sig,
                 L"//////////////////////////////////////////////////////////////////////////////////////////"
                 L"//////////////////////////////////////////////////////////////////////////////////////////"
                 L"//////////////////////////////////////////////////////////////////////////////////////////"
                 L"///////////////////////////////////////////////////////////////////////w=="),
         0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Check(c.xml, cert), c.expected) << c.what;
        // The first case is the untouched document, recognised by its address, which works because
        // c is a reference into the array. Every other case must differ from it: a Replace whose
        // pattern no longer matches would return the good text, and a case expecting 1 would pass
        // without testing anything.
        if (&c != &cases[0])
        {
            EXPECT_NE(c.xml, good) << c.what << ": the case did not change the document";
        }
    }
}

TEST(CKUpdateSigner, ReEncodedFileStillVerifies)
{
    ktest::TempDir dir;
    std::wstring good = CKUpdateSigner::SignXml(kConfig, DevKey());
    // the verifier sees text; a UTF-16 copy of the file reads back to the same text
    std::wstring path = dir / L"u16.xml";
    std::string bytes = "\xFF\xFE";
    // A wchar_t is 2 bytes on Windows with the low byte first, so the raw memory of the string is
    // already the UTF-16 text that the FF FE mark announces.
    bytes.append(reinterpret_cast<const char*>(good.data()), good.size() * 2);
    ktest::WriteBytes(path, bytes);
    EXPECT_TRUE(CKXMLRSig::VerifyXML(CKUpdateSigner::ReadTextFile(path), DevCert()));
}

TEST(CKXMLRSig, Base64DropsCharactersOutsideTheAlphabet)
{
    KBytes out;
    // Dropping the spaces, line breaks, tab, "-", "_" and "*" leaves QUJD, which decodes to 41 42
    // 43, the letters ABC. The "-" and "_" of the URL-safe alphabet are therefore not read as
    // digits.
    CKXMLRSig::Base64Decode(L" QU\r\nJD\t-_* ", out);
    EXPECT_EQ(std::string(out.begin(), out.end()), "ABC");
    // The buffer still holds ABC here, so the empty result shows that decoding replaces the output
    // instead of appending to it.
    CKXMLRSig::Base64Decode(L"", out);
    EXPECT_TRUE(out.empty());
}

namespace
{
// Runs the signing tool with the given arguments and returns its exit code, or DWORD(-1) when it
// cannot be started. Callers put quotes around paths themselves, as a temporary folder may have
// spaces in its name.
DWORD RunTool(const std::wstring& args)
{
    std::wstring cmd = L"\"" + KTEST_BUILT("tools/KSignTool.exe") + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant. With no application name passed, the program is taken from the first quoted part.
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
    {
        ADD_FAILURE() << "the tool did not start, error " << GetLastError();
        return DWORD(-1);
    }
    KHandle process(pi.hProcess), thread(pi.hThread);
    // If the tool is still running after 60 seconds, the exit code read below is STILL_ACTIVE,
    // 259, which matches none of the codes the tests expect.
    WaitForSingleObject(process.get(), 60000);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(process.get(), &code);
    return code;
}
} // namespace

TEST(KSignTool, SignsAndVerifiesFiles)
{
    ktest::TempDir dir;
    // C3 A9 is the UTF-8 form of U+00E9, so the id has letters outside ASCII and shows whether
    // they survive reading, signing and writing.
    std::string utf8 =
        "<?xml version=\"1.0\"?><root><programs><program id=\"\xC3\xA9t\xC3\xA9\"/></programs></root>";
    ktest::WriteBytes(dir / L"in.xml", utf8);
    std::wstring key = KTEST_BUILT("devkeys/update-signing.key"),
                 cert = KTEST_BUILT("devkeys/update-signing.cer");
    EXPECT_EQ(
        RunTool(L"sign \"" + key + L"\" \"" + (dir / L"in.xml") + L"\" \"" + (dir / L"out.xml") + L"\""), 0u);
    EXPECT_EQ(RunTool(L"verify \"" + cert + L"\" \"" + (dir / L"out.xml") + L"\""), 0u);
    std::wstring text = CKUpdateSigner::ReadTextFile(dir / L"out.xml");
    EXPECT_NE(text.find(L"\u00e9t\u00e9"), std::wstring::npos);
    // Only the accents are lost here, which is enough to break the signature. The tool answers 1
    // for that and 2 for a command it does not know.
    CKUpdateSigner::WriteUtf8File(dir / L"bad.xml", Replace(text, L"\u00e9t\u00e9", L"ete"));
    EXPECT_EQ(RunTool(L"verify \"" + cert + L"\" \"" + (dir / L"bad.xml") + L"\""), 1u);
    EXPECT_EQ(RunTool(L"bogus"), 2u);
}

namespace
{
// The current user's SID as text, read from the process token.
std::string CurrentUserSid()
{
    HANDLE token = nullptr;
    // The texts returned on failure match no SID, so a caller's comparison fails instead of
    // passing by chance.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return "no token";
    KHandle tokenOwner(token);
    DWORD size = 0;
    // This call is meant to fail: with no buffer it just reports the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<uint8_t> user(size);
    wchar_t* sid = nullptr;
    // The SID lies inside the user buffer, which must stay alive until the conversion to text is
    // done.
    if (!GetTokenInformation(token, TokenUser, user.data(), size, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid))
        return "no user";
    KLocalMem sidOwner(sid);
    return KWideToUtf8(sid);
}

// One entry of a file's access list.
struct Grant
{
    int type;
    DWORD mask;
    std::string sid;
};

// The access list of a file as the platform reports it; empty with ok false when it cannot be read.
std::vector<Grant> DaclOf(const std::wstring& path, bool& ok)
{
    // Stays false until the whole list has been read, so every early return reports failure.
    ok = false;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &sd) != ERROR_SUCCESS)
        return {};
    // The list points into this descriptor, so the descriptor has to be held until the loop is
    // done.
    KLocalMem owner(sd);
    std::vector<Grant> grants;
    // A file with no list at all skips the loop and leaves ok false, as that means open access and
    // not an empty list. A list with zero entries gives ok true and an empty result.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i)
    {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)))
            return {};
        wchar_t* sid = nullptr;
        // SidStart is the first part of the SID itself, which follows the mask in the entry. If
        // the conversion fails, "?" takes its place and matches no expected SID.
        ConvertSidToStringSidW(&ace->SidStart, &sid);
        KLocalMem sidOwner(sid);
        grants.push_back({ace->Header.AceType, ace->Mask, KWideToUtf8(sid ? sid : L"?")});
    }
    ok = dacl != nullptr;
    return grants;
}

// Writes the entries as "type mask sid" for failure messages; full access for the system account
// reads "0 2032127 S-1-5-18; ".
std::string Describe(const std::vector<Grant>& grants)
{
    std::string text;
    for (const Grant& g : grants)
        text += std::to_string(g.type) + " " + std::to_string(g.mask) + " " + g.sid + "; ";
    return text;
}
} // namespace

// genkey makes a key pair only where there is none, and the private key is the operator's alone.
TEST(KSignTool, GenkeyNeverOverwritesAndKeepsThePrivateKeyToItsOwner)
{
    ktest::TempDir dir;
    const std::wstring key = dir / L"signing.key", cert = dir / L"signing.cer";
    ASSERT_EQ(RunTool(L"genkey \"" + key + L"\" \"" + cert + L"\" Test"), 0u);
    // Full access for the current user and nobody else. Wine keeps no access lists: it reports the
    // host file's mode, where the owner's entry comes with one for the local system account; there
    // a file created without a list (the certificate) also grants Everyone (S-1-1-0) read access.
    bool ok = false;
    const std::vector<Grant> grants = DaclOf(key, ok);
    ASSERT_TRUE(ok);
    bool user = false;
    for (const Grant& g : grants)
    {
        EXPECT_EQ(g.type, ACCESS_ALLOWED_ACE_TYPE) << Describe(grants);
        EXPECT_TRUE(g.sid == CurrentUserSid() || g.sid == "S-1-5-18") << Describe(grants);
        // All bits of FILE_ALL_ACCESS must be present, since a plain test for non-zero would also
        // accept read access alone.
        user = user || (g.sid == CurrentUserSid() && (g.mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS);
    }
    EXPECT_TRUE(user) << Describe(grants);
    const bool underWine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    const std::vector<Grant> certificateGrants = DaclOf(cert, ok);
    // Under Wine the certificate must show an entry for Everyone, which proves that the check on
    // the key could have failed there. Elsewhere the condition holds without looking at the
    // entries.
    EXPECT_TRUE(!underWine || std::any_of(certificateGrants.begin(), certificateGrants.end(),
                                          [](const Grant& g) { return g.sid == "S-1-1-0"; }))
        << "the check tells no owner-only file from another: " << Describe(certificateGrants);
    // The key still signs for its certificate.
    EXPECT_TRUE(CKXMLRSig::VerifyXML(CKUpdateSigner::SignXml(kConfig, CKUpdateSigner::ReadBytes(key)),
                                     CKUpdateSigner::ReadBytes(cert)));

    // Taken before the refused runs, so that each of them can be compared byte for byte with the
    // first pair.
    const std::string keyBytes = ktest::ReadBytes(key), certBytes = ktest::ReadBytes(cert);
    const std::wstring otherKey = dir / L"other.key", otherCert = dir / L"other.cer";
    struct Case
    {
        const char* what;
        std::wstring key, cert;
        const std::wstring* absent; // a file that must still not exist afterwards
    } cases[] = {
        {"both exist", key, cert, nullptr},
        {"the key exists", key, otherCert, &otherCert},
        {"the certificate exists", otherKey, cert, &otherKey},
    };
    for (const Case& c : cases)
    {
        // One existing file is enough for a refusal with exit code 1. The other file must not
        // appear either, or a key would be left without its matching certificate.
        EXPECT_EQ(RunTool(L"genkey \"" + c.key + L"\" \"" + c.cert + L"\" Test"), 1u) << c.what;
        EXPECT_EQ(ktest::ReadBytes(key), keyBytes) << c.what;
        EXPECT_EQ(ktest::ReadBytes(cert), certBytes) << c.what;
        if (c.absent)
        {
            EXPECT_EQ(GetFileAttributesW(c.absent->c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
        }
    }
}
