/*
 * Runs a web server over a folder of packages and signed update configurations. The constructor
 * writes the packages, starts the server and only then builds the configurations, because
 * WebProgram puts the server's address into them. ServerElement and Top give the XML that points a
 * medium at one of these files.
 */
#include "KUpdateSite.h"
#include "KFileUtilities.h"
#include "KTestSha1.h"
#include "KUpdateSigner.h"
#include "KWizardMedia.h"

namespace ktest
{
std::wstring SignedWithDevKey(const std::wstring& xml)
{
    return CKUpdateSigner::SignXml(xml, CKUpdateSigner::ReadBytes(KTEST_BUILT("devkeys/update-signing.key")));
}

UpdateSite::UpdateSite(int rate)
{
    CopyFileW(SetupFixture().c_str(), (root / L"w.exe").c_str(), FALSE);
    WriteBytes(root / L"big.bin", std::string(4 << 20, 'x'));
    server = std::make_unique<HttpServer>(HttpServer::Options{root.Path(), false, rate});
    Write(L"good.xml", WebProgram(L"W", L"/w.exe", SetupFixture()), false);
    Write(L"tampered.xml", WebProgram(L"W", L"/w.exe", SetupFixture()), true);
    Write(L"slow.xml", WebProgram(L"Slow", L"/big.bin", root / L"big.bin"), false);
}

std::wstring UpdateSite::WebProgram(const std::wstring& id, const std::wstring& path,
                                    const std::wstring& file)
{
    Prog p{id, L"default=\"true\"",
           FixtureSetup(L"0 0", installs / id,
                        L"filesize=\"" + std::to_wstring(CKFileUtilities::GetFileSize(file)) +
                            L"\" sha1checksum=\"" + Sha1Of(file) + L"\"")};
    // The package comes from the server.
    const std::wstring fixture = XmlQuote(SetupFixture());
    // Size and checksum above are taken from file, so it must have the same content as what the
    // server delivers for path.
    p.setup.replace(p.setup.find(fixture), fixture.size(), server->Url(path));
    p.version = L"1.5";
    p.versionAttrs = VersionValue(id);
    return L"<setupconfig><programs>" + p.Xml() + L"</programs></setupconfig>";
}

void UpdateSite::Write(const std::wstring& name, const std::wstring& xml, bool tamper)
{
    std::wstring text = SignedWithDevKey(xml);
    // Changed after signing, so the signature no longer fits the text. The xml must contain "W
    // name"; otherwise find gives npos and replace throws.
    if (tamper)
        text.replace(text.find(L"W name"), 6, L"V name");
    CKUpdateSigner::WriteUtf8File(root / name, text);
}

std::wstring UpdateSite::ServerElement(const std::wstring& file) const
{
    return L"<updateserver configurl=\"" + server->Url(L"/" + file) + L"\"/>";
}

std::wstring UpdateSite::Top(const std::wstring& file) const
{
    return L"<eulas><eula lang=\"en-uk\" path=\"eula.html\"/></eulas>" + ServerElement(file);
}
} // namespace ktest
