/*
 * Tests the site tool by running it on temporary folders and reading back what it wrote, what it
 * printed and its exit code: 0 for a build, 1 for a refused one, 2 for a wrong command line.
 * SiteFixture supplies two packages, a picture and a template that names them; a test spoils one
 * of these or adds arguments, then runs the tool. Built sites are judged by the product's own
 * code, which checks the signature, resolves the addresses and downloads the packages. The path
 * rules are also tested directly, without the tool.
 */
#include "KSiteToolRun.h"
#include "KTestErrors.h"
#include "KException.h"
#include "KFormat.h"
#include "KFileUtilities.h"
#include "KHandle.h"
#include "KHttpFileDownload.h"
#include "KInstallConfig.h"
#include "KProgramConfig.h"
#include "KTestHttpServer.h"
#include "KTestSupport.h"
#include "KTestUpdateSettings.h"
#include "KUpdateSigner.h"
#include "KSitePaths.h"
#include "KUpdateSiteBuilder.h"
#include "KWebUpdateConfig.h"
#include "KXMLRSig.h"
#include "KTestText.h"
#include "KTestWait.h"
#include <gtest/gtest.h>
#include <mutex>

using ktest::Quote;
using ktest::Replace;
using ktest::RunSiteTool;
using ktest::ToolRun;

namespace
{
// 1000 lines of 14 bytes, 14000 in all. The checksums below belong to exactly these bytes, so
// another text or count needs new ones.
const std::string kAlpha = [] {
    std::string s;
    for (int i = 0; i < 1000; ++i)
        s += "alpha package\n";
    return s;
}();
// 5000 lines of 11 bytes, 55000 in all, so the two packages differ in size as well as in content.
const std::string kBeta = [] {
    std::string s;
    for (int i = 0; i < 5000; ++i)
        s += "beta setup\n";
    return s;
}();
// Computed apart from the product (sha1sum and sha256sum of the same bytes).
const wchar_t kAlphaSha1[] = L"cd5155255048b5685af2105f7bd20dde72f1dd7b";
const wchar_t kBetaSha1[] = L"b2b244aeb0eb9dd43fc9dd7eb384be5990832c98";
const wchar_t kAlphaSha256[] = L"e5360fd83c789b795fcbec83cf4f49742376bae1b970aa11aac57e0621acb9b7";
const wchar_t kBetaSha256[] = L"556292e0b0d786af530e5ed1ea3547e10139d487ec1c188bda619dcc41591d4b";
// The picture has just this one checksum because the tests need it for the folder name alone; its
// download is given no size or checksum to compare.
const wchar_t kIconSha256[] = L"88d9c4bf0a0c3c54d680b4148a29d628855981066b22a74d99ab9ff72dcc0691";
// The escape ends at the P, which is no hexadecimal digit, so the first byte is 0x89.
const std::string kIcon = "\x89PNG not really a picture";

// Stale size and checksum on the first package, none on the others; a name with a space; the same
// package named twice with both separators; a picture in a folder of its own.
const char kTemplate[] = R"(<?xml version="1.0" encoding="utf-8"?>
<setupconfig>
  <programs serial="99">
    <program id="Alpha" name="Alpha">
      <version-info version="1.0"/>
      <setup-prog lang="en-uk" path="apps\alpha.msi" type="msi" filesize="12" sha1checksum="0123"/>
      <setup-prog lang="de" path="apps/alpha.msi" type="msi"/>
    </program>
    <program id="Beta" name="Beta Übersicht">
      <version-info version="2.0"/>
      <setup-prog lang="en-uk" path="beta one.exe" type="exe"/>
      <resources><resourceImage id="icon" path="icons/beta.png"/></resources>
    </program>
  </programs>
</setupconfig>
)";

// The folders with two packages and a picture, and the template that names them.
struct SiteFixture : ktest::SiteFolders
{
    // The folders start out empty and belong to this object, so a test can make a fixture for each
    // case and no case sees another's output.
    SiteFixture()
    {
        CreateDirectoryW((packages / L"apps").c_str(), nullptr);
        CreateDirectoryW((packages / L"icons").c_str(), nullptr);
        ktest::WriteBytes(packages / L"apps\\alpha.msi", kAlpha);
        ktest::WriteBytes(packages / L"beta one.exe", kBeta);
        ktest::WriteBytes(packages / L"icons\\beta.png", kIcon);
        WriteTemplate(kTemplate);
    }
};

// Turns the callbacks of a download into one number a test can wait for. An error ends the wait
// just as a finished download does, so a failing case does not use up the full minute.
struct DownloadRecorder : CKHttpFileDownloadCallback
{
    std::mutex m;
    bool ended = false;
    // The value until something ends, and also the one for an error, so a timeout and an error
    // both differ from success (0) and a failed checksum (2).
    int result = -1;
    std::wstring path;

    void ErrorOccured(const CKException&) override { End(-1, L""); }
    void DownloadProgress(int64_t, int64_t) override {}
    void DownloadFinished(int r, const std::wstring& p, int, const std::wstring&) override { End(r, p); }
    void End(int r, const std::wstring& p)
    {
        // The three values change under one lock, so a waiter that sees ended also sees the result
        // that goes with it.
        std::lock_guard<std::mutex> l(m);
        ended = true;
        result = r;
        path = p;
    }
    int Wait()
    {
        // The lock is taken anew for each look and released in between; held across the wait, it
        // would keep End from ever setting the flag.
        ktest::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> l(m);
                return ended;
            },
            std::chrono::minutes(1));
        std::lock_guard<std::mutex> l(m);
        return result;
    }
};

// True when the folder holds nothing but the "." and ".." entries that Windows lists. A folder
// that cannot be listed, such as one that does not exist, counts as empty too.
bool IsEmptyFolder(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return true;
    bool empty = true;
    // FindFirstFileW has already filled in the first entry, so it is looked at before the next one
    // is fetched.
    do
        empty = empty && (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0);
    while (FindNextFileW(find, &data));
    FindClose(find);
    return empty;
}

// Downloads a program's package as the software installer does: with its size and checksum.
int DownloadPackage(const CKProgramConfig& program, const std::wstring& folder)
{
    CKHttpFileDownload download;
    DownloadRecorder recorder;
    // The download reports to the recorder and the result is picked up there. The program's id
    // becomes a folder below the given one, so Beta's package arrives as "Beta\beta one.exe".
    download.StartDownload(program.GetSetupProgPath(), program.GetFileSize(), program.GetSha1Checksum(),
                           &recorder, program.GetProgramID(), folder);
    return recorder.Wait();
}
} // namespace

TEST(KSiteTool, ABuiltSiteIsAcceptedAndItsPackagesVerify)
{
    SiteFixture site;
    // The output folder holds no configuration yet, so the serial has to be given; without it the
    // tool refuses to build.
    const ToolRun run = RunSiteTool(site.Args(L" --serial 1"));
    ASSERT_EQ(run.code, 0u) << run.output;
    EXPECT_NE(run.output.find("serial 1"), std::string::npos) << run.output;
    // Each file under a folder named after its content, with its own name.
    const std::wstring alphaPath = std::wstring(L"packages/") + kAlphaSha256 + L"/alpha.msi";
    // The space stays a space in the folder; it is the address that writes it as %20.
    const std::wstring betaPath = std::wstring(L"packages/") + kBetaSha256 + L"/beta one.exe";
    const std::wstring iconPath = std::wstring(L"packages/") + kIconSha256 + L"/beta.png";
    EXPECT_EQ(ktest::ReadBytes(site.out / alphaPath), kAlpha);
    EXPECT_EQ(ktest::ReadBytes(site.out / betaPath), kBeta);
    EXPECT_EQ(ktest::ReadBytes(site.out / iconPath), kIcon);
    // The template's own path is not used in the site: the package lies under its checksum and
    // nowhere else.
    EXPECT_FALSE(CKFileUtilities::FileExists(site.out / L"apps\\alpha.msi"));

    // The folder as a static server serves it, checked by the product's own update check.
    ktest::ServedSite served(site.out.Path());
    // The check returns the text after the product has verified it, so an empty string here means
    // a refusal or no answer within a minute.
    const std::wstring text = served.Check();
    ASSERT_FALSE(text.empty()) << "the product refused the site's configuration";

    CKInstallConfig config;
    served.Load(config, text);
    CKProgramConfig* alpha = config.GetLatestProgramConfigByID(L"Alpha");
    CKProgramConfig* beta = config.GetLatestProgramConfigByID(L"Beta");
    ASSERT_TRUE(alpha && beta);
    // The umlaut has to come through the template, the signed file and the download unharmed.
    EXPECT_EQ(beta->GetName(), L"Beta \u00dcbersicht");
    EXPECT_EQ(alpha->GetSetupProgPath(), served.server.Url(L"/" + alphaPath));
    // The template claims 12 bytes and the checksum "0123" for this package. Getting 14000 and the
    // real checksums shows that the tool replaced stale values and did not just fill in absent
    // ones.
    EXPECT_EQ(alpha->GetFileSize(), int64_t(kAlpha.size()));
    EXPECT_EQ(alpha->GetSha1Checksum(), kAlphaSha1);
    EXPECT_EQ(alpha->GetSha256Checksum(), kAlphaSha256);
    // The template gives this package no size or checksums, so these were added by the tool.
    EXPECT_EQ(beta->GetFileSize(), int64_t(kBeta.size()));
    EXPECT_EQ(beta->GetSha1Checksum(), kBetaSha1);
    EXPECT_EQ(beta->GetSha256Checksum(), kBetaSha256);
    std::wstring icon;
    beta->GetResourceImagePath(L"icon", icon);
    EXPECT_EQ(icon, served.server.Url(L"/" + iconPath));

    {
        // A scope of its own, so that this folder is gone before the changed package is fetched.
        // In a shared folder the good alpha.msi from here would still be there when the test
        // expects no such file.
        ktest::TempDir downloads;
        EXPECT_EQ(DownloadPackage(*alpha, downloads.Path()), 0);
        EXPECT_EQ(DownloadPackage(*beta, downloads.Path()), 0);
        EXPECT_EQ(ktest::ReadBytes(downloads / L"Beta\\beta one.exe"), kBeta);
        CKHttpFileDownload download;
        std::wstring path, type;
        // The configuration carries no size or checksum for a picture, so 0 and empty strings are
        // passed and the bytes are compared afterwards.
        download.Download(icon, path, type, 0, L"", L"", downloads.Path(), L"icon.png");
        EXPECT_EQ(ktest::ReadBytes(path), kIcon);
    }

    // One package changed on the site afterwards (same size): its download fails its checksum,
    // the other still passes.
    std::string changed = kAlpha;
    // Byte 100 is the "p" in the eighth line's "alpha" (7 * 14 = 98, plus 2), so the X is a real
    // change. With the size the same, the checksum is what has to catch it.
    changed[100] = 'X';
    ktest::WriteBytes(site.out / alphaPath, changed);
    ktest::TempDir downloads;
    // 2 is the result for a checksum that does not match; the recorder's -1 would mean an error or
    // a timeout.
    EXPECT_EQ(DownloadPackage(*alpha, downloads.Path()), 2);
    // A package that fails its checksum is not left behind under its final name.
    EXPECT_FALSE(CKFileUtilities::FileExists(downloads / L"Alpha\\alpha.msi"));
    EXPECT_EQ(DownloadPackage(*beta, downloads.Path()), 0);
}

// The steps run in order on one site, each starting from the serial the last one left: 1, 2, 7,
// then 7 through three refusals, then 8. A row that is moved or added changes what the later rows
// must expect.
TEST(KSiteTool, EachBuildRaisesTheSerial)
{
    SiteFixture site;
    const KBytes certificate = CKUpdateSigner::ReadBytes(site.certificate);
    // Nothing to carry the serial on from: starting over needs the operator's word.
    const ToolRun fresh = RunSiteTool(site.Args());
    EXPECT_EQ(fresh.code, 1u) << fresh.output;
    EXPECT_NE(fresh.output.find("no previous configuration"), std::string::npos) << fresh.output;
    // The refusal comes before any package is copied, so not even a packages folder appears.
    EXPECT_TRUE(IsEmptyFolder(site.out.Path()));
    struct Step
    {
        const char* what;
        std::wstring extra;
        DWORD code;
        uint64_t serial;     // of the configuration afterwards
        std::string message; // part of what the operator is told
    } steps[] = {
        {"first build", L" --serial 1", 0, 1, "(serial 1)"},
        {"second build", L"", 0, 2, "(serial 2)"},
        {"serial given", L" --serial 7", 0, 7, "(serial 7)"},
        {"the same serial again", L" --serial 7", 1, 7, "not above the previous site's serial 7"},
        {"a lower serial", L" --serial 3", 1, 7, "not above the previous site's serial 7"},
        {"not a number", L" --serial 8x", 1, 7, "is not a decimal number"},
        {"after a given serial", L"", 0, 8, "(serial 8)"},
    };
    for (const Step& step : steps)
    {
        // Empty before the first build, when there is no configuration yet; the comparison below
        // is made for refused steps, which come later.
        const std::string before = ktest::ReadBytes(site.Config());
        const ToolRun run = RunSiteTool(site.Args(step.extra));
        EXPECT_EQ(run.code, step.code) << step.what << ": " << run.output;
        // After a refusal this is still the serial of the earlier build, which is why the refused
        // rows expect 7.
        EXPECT_EQ(CKUpdateSiteBuilder::ReadSerial(site.Config()), step.serial) << step.what;
        // Checked after refused steps as well: the configuration left in place must still verify.
        EXPECT_TRUE(CKXMLRSig::VerifyXML(CKUpdateSigner::ReadTextFile(site.Config()), certificate))
            << step.what;
        EXPECT_NE(run.output.find(step.message), std::string::npos) << step.what << ": " << run.output;
        if (step.code != 0)
        {
            EXPECT_EQ(ktest::ReadBytes(site.Config()), before)
                << step.what << ": a refused build changed the site";
        }
    }
    // A site built into a fresh folder carries on from the published one.
    ktest::TempDir next;
    // The output folder is new, so the serial comes from the file given with --previous: that one
    // stands at 8 and the new site gets 9. The old site is read here, not written.
    const ToolRun run = RunSiteTool(site.Args(L" --previous " + Quote(site.Config()), next.Path()));
    EXPECT_EQ(run.code, 0u) << run.output;
    EXPECT_EQ(CKUpdateSiteBuilder::ReadSerial(next / CKUpdateSiteBuilder::DefaultConfigName), 9u);
    // Under another name: a configuration of its own, whose serials start only when told.
    const ToolRun unnamed = RunSiteTool(site.Args(L" --name internetupdate20.xml"));
    // The serial 8 beside it does not count for this name, so the tool sees no previous
    // configuration and refuses as it did for the very first build.
    EXPECT_EQ(unnamed.code, 1u) << unnamed.output;
    EXPECT_FALSE(CKFileUtilities::FileExists(site.out / L"internetupdate20.xml"));
    const ToolRun named = RunSiteTool(site.Args(L" --name internetupdate20.xml --serial 1"));
    EXPECT_EQ(named.code, 0u) << named.output;
    EXPECT_EQ(CKUpdateSiteBuilder::ReadSerial(site.out / L"internetupdate20.xml"), 1u);
    // The two configurations count separately: the new one starts at 1 and the old one stays at 8.
    EXPECT_EQ(CKUpdateSiteBuilder::ReadSerial(site.Config()), 8u);
    // A previous configuration that was asked for but does not exist stops the build; it is not
    // taken as leave to start over.
    const ToolRun missing = RunSiteTool(site.Args(L" --previous " + Quote(next / L"gone.xml")));
    EXPECT_EQ(missing.code, 1u) << missing.output;
}

// A serial is carried on only from a configuration that the certificate verifies: one that anybody
// could have written (changed after signing, or signed with another key) is not believed.
TEST(KSiteTool, APreviousSerialIsTrustedOnlyWhenItsSignatureVerifies)
{
    ktest::TempDir otherKeys;
    // A complete second pair, so that its signatures are well formed and fail just because the
    // site's certificate is another one.
    CKUpdateSigner::GenerateKeyPair(otherKeys / L"other.key", otherKeys / L"other.cer", L"Other");
    // Signed with the key the site itself uses, with serial 40. The first case alters this text,
    // and the end of the test uses it as it is.
    const std::wstring signedXml = CKUpdateSigner::SignXml(
        L"<setupconfig><programs><program id=\"Old\" name=\"Old\"/></programs></setupconfig>",
        CKUpdateSigner::ReadBytes(KTEST_BUILT("devkeys/update-signing.key")), L"40");
    // Each text claims serial 900, far above the 5 given later, so a tool that believed it would
    // refuse that build.
    struct Case
    {
        const char* what;
        std::wstring previous; // the text of the site's configuration before the build
    } cases[] = {
        {"changed after signing",
         KUtf8ToWide(Replace(KWideToUtf8(signedXml), "serial=\"40\"", "serial=\"900\""))},
        {"signed with another key",
         CKUpdateSigner::SignXml(L"<setupconfig><programs/></setupconfig>",
                                 CKUpdateSigner::ReadBytes(otherKeys / L"other.key"), L"900")},
        {"not signed", L"<setupconfig><programs serial=\"900\"/></setupconfig>"},
    };
    for (const Case& c : cases)
    {
        // A new site for each case, because the second build below replaces the planted
        // configuration.
        SiteFixture site;
        ktest::WriteBytes(site.Config(), KWideToUtf8(c.previous));
        // No serial is given, so the tool would have to rely on the planted one and refuses.
        const ToolRun refused = RunSiteTool(site.Args());
        EXPECT_EQ(refused.code, 1u) << c.what << ": " << refused.output;
        EXPECT_NE(refused.output.find("does not verify"), std::string::npos)
            << c.what << ": " << refused.output;
        // The refused build leaves even an unverified configuration as it found it.
        EXPECT_EQ(ktest::ReadBytes(site.Config()), KWideToUtf8(c.previous)) << c.what;
        // The operator's serial is taken as given, and the operator is told why it was not compared.
        const ToolRun given = RunSiteTool(site.Args(L" --serial 5"));
        EXPECT_EQ(given.code, 0u) << c.what << ": " << given.output;
        // 5 is accepted although the planted text says 900: a serial that is not believed sets no
        // lower limit either.
        EXPECT_EQ(CKUpdateSiteBuilder::ReadSerial(site.Config()), 5u) << c.what;
        EXPECT_NE(given.output.find("was not compared"), std::string::npos) << c.what << ": " << given.output;
    }
    // The genuine one is carried on.
    SiteFixture site;
    CKUpdateSigner::WriteUtf8File(site.Config(), signedXml);
    const ToolRun run = RunSiteTool(site.Args());
    EXPECT_EQ(run.code, 0u) << run.output;
    // The signed 40 is believed, so the build without a serial gets 41.
    EXPECT_EQ(CKUpdateSiteBuilder::ReadSerial(site.Config()), 41u);
}

// Each case changes one thing in a template or command line that would otherwise build, and
// expects the message for that one fault. This way a build refused for some other reason does not
// pass.
TEST(KSiteTool, InputsThatWouldBreakTheSiteAreRefused)
{
    ktest::TempDir otherKeys;
    CKUpdateSigner::GenerateKeyPair(otherKeys / L"other.key", otherKeys / L"other.cer", L"Other");
    const std::string t = kTemplate;
    // Some texts need a second look. "apps\\\\alpha.msi" has two backslashes in a row, hence a
    // folder with an empty name. The row on case makes the German entry "apps/Alpha.msi" while the
    // English one stays "apps\alpha.msi", so one package gets two spellings.
    struct Case
    {
        const char* what;
        std::string templateText;
        std::wstring extra;
        std::string message; // part of what the operator is told
        // Rows that leave this out keep the site's own key; the row about another certificate is
        // the one that sets it.
        bool otherKey = false;
    } cases[] = {
        {"a package the folder lacks", Replace(t, "beta one.exe", "gamma.exe"), L"",
         "has no file \"gamma.exe\""},
        {"a picture the folder lacks", Replace(t, "icons/beta.png", "icons/gone.png"), L"",
         "has no file \"icons\\gone.png\""},
        {"a key of another certificate", t, L"", "does not match the certificate", true},
        {"a path above the site", Replace(t, "beta one.exe", "..\\beta one.exe"), L"", "not a plain path"},
        {"a drive", Replace(t, "beta one.exe", "C:\\beta one.exe"), L"", "not a plain path"},
        {"a folder that is no name", Replace(t, "apps\\alpha.msi", "apps\\\\alpha.msi"), L"",
         "not a plain path"},
        {"an absolute address, no site address given",
         Replace(t, "beta one.exe", "http://site.example/beta%20one.exe"), L"",
         "not under the site's address"},
        {"an address on another server",
         Replace(t, "beta one.exe", "http://elsewhere.example/beta%20one.exe"),
         L" --base-url http://site.example/", "not under the site's address"},
        {"a percent sign in a relative path", Replace(t, "beta one.exe", "beta%20one.exe"), L"",
         "may not contain"},
        {"no programs element", "<setupconfig><program id='x'/></setupconfig>", L"",
         "has no programs element"},
        {"two programs elements", Replace(t, "</setupconfig>", "<programs/></setupconfig>"), L"",
         "more than one programs element"},
        {"a package without a path", Replace(t, "path=\"beta one.exe\" ", ""), L"", "without a path"},
        {"not well-formed", "<setupconfig><programs></setupconfig>", L"", "not well-formed"},
        {"names that differ in case only", Replace(t, "apps/alpha.msi", "apps/Alpha.msi"), L"",
         "may take for two files"},
        {"a configuration name that is a path", t, L" --name sub\\internetupdate.xml", "is not a file name"},
        {"a configuration named as a device", t, L" --name nul.xml", "is a Windows device name"},
        {"a package named as a device", Replace(t, "beta one.exe", "aux.msi"), L"", "Windows device name"},
        {"a device name without extension", Replace(t, "beta one.exe", "con"), L"", "Windows device name"},
        {"a device name in another case", Replace(t, "beta one.exe", "Com1.exe"), L"", "Windows device name"},
        {"a device name as a folder", Replace(t, "apps\\alpha.msi", "LPT9\\alpha.msi"), L"",
         "Windows device name"},
        {"a picture named as a device", Replace(t, "icons/beta.png", "icons/prn.png"), L"",
         "Windows device name"},
        {"a package named as the configuration", Replace(t, "beta one.exe", "internetupdate.xml"), L"",
         "names the configuration itself"},
    };
    for (const Case& c : cases)
    {
        SiteFixture site;
        // Has to come before Args, which puts the key's path into the command line.
        if (c.otherKey)
            site.key = otherKeys / L"other.key";
        // Replaces the template the fixture wrote; the packages and the picture stay as they are.
        site.WriteTemplate(c.templateText);
        // A serial given: the case's own refusal is what stops the build.
        const ToolRun run = RunSiteTool(site.Args(L" --serial 1" + c.extra));
        EXPECT_EQ(run.code, 1u) << c.what << ": " << run.output;
        // The exit code is 1 for all of these refusals, so the message is what tells them apart.
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ": " << run.output;
        // The folder stays empty even where just the second package is at fault and the first
        // could have been copied, so the inputs are checked before anything is published.
        EXPECT_TRUE(IsEmptyFolder(site.out.Path())) << c.what << ": something was written";
    }
    // The same refusals, and the usage, on the command line itself.
    SiteFixture site;
    // Packages, key, certificate and output folder are missing here. A wrong command line gives 2,
    // which sets it apart from a refused build.
    EXPECT_EQ(RunSiteTool(L"--template " + Quote(site.work / L"template.xml")).code, 2u);
    EXPECT_EQ(RunSiteTool(site.Args(L" --bogus 1")).code, 2u);
    // Args already names an output folder, so this gives the option a second time.
    EXPECT_EQ(RunSiteTool(site.Args(L" --out twice")).code, 2u);
    EXPECT_TRUE(IsEmptyFolder(site.out.Path()));
}

// Checks the rule that turns a template's path into a place in the site, given the downloads
// address and the site's address. Relative paths get the downloads part in front, so "a.msi" with
// "pkgs/" becomes "pkgs/a.msi". Absolute ones lose the site's address and have %20 turned back
// into a space.
TEST(CKSitePaths, SiteRelativePaths)
{
    const std::wstring base = L"http://site.example/root/";
    // Some rows mark the edges of a rule. The server's name matches in any case, and a base
    // without its final slash still works. Device names are compared up to the first dot and as a
    // whole, so "CON.tar.gz" is refused while "com10.exe" and "console.msi" pass. A "%2e%2e" in an
    // address is refused just as ".." is.
    struct Case
    {
        std::wstring path, downloads, baseUrl;
        std::wstring expected; // empty: refused
    } cases[] = {
        {L"apps\\a.msi", L"", L"", L"apps/a.msi"},
        {L"a b.msi", L"", L"", L"a b.msi"},
        {L"a.msi", L"pkgs/", L"", L"pkgs/a.msi"},
        {L"http://site.example/root/pkgs/a%20b.msi", L"", base, L"pkgs/a b.msi"},
        {L"HTTP://Site.Example/root/a.msi", L"", L"http://site.example/root", L"a.msi"},
        {L"http://site.example/other/a.msi", L"", base, L""},
        {L"http://site.example/root/a.msi", L"", L"", L""},
        {L"http://site.example/root/a.msi?v=2", L"", base, L""},
        {L"http://site.example/root/%2e%2e/a.msi", L"", base, L""},
        {L"http://site.example/root/", L"", base, L""},
        {L"../a.msi", L"", L"", L""},
        {L"/a.msi", L"", L"", L""},
        {L"a/./b.msi", L"", L"", L""},
        {L"c:a.msi", L"", L"", L""},
        {L"a.msi.", L"", L"", L""},
        {L"a%b.msi", L"", L"", L""},
        {L"a#b.msi", L"", L"", L""},
        {L"\u00fc.msi", L"", L"", L""},
        {L"a|b.msi", L"", L"", L""},
        // Windows opens a device for these, whatever the extension or case.
        {L"nul", L"", L"", L""},
        {L"apps/Aux.msi", L"", L"", L""},
        {L"CON.tar.gz", L"", L"", L""},
        {L"com9.exe", L"", L"", L""},
        {L"lpt1/a.msi", L"", L"", L""},
        {L"http://site.example/root/nul.msi", L"", base, L""},
        {L"a.msi", L"con/", L"", L""},
        {L"com10.exe", L"", L"", L"com10.exe"},
        {L"console.msi", L"", L"", L"console.msi"},
        {L"auxiliary/nul-free.msi", L"", L"", L"auxiliary/nul-free.msi"},
    };
    for (const Case& c : cases)
    {
        std::wstring got;
        try
        {
            got = CKSitePaths::SiteRelativePath(c.path, c.downloads, c.baseUrl);
        }
        catch (const CKException& e)
        {
            // A refusal is an exception with this code, and it is turned into the empty string
            // that the rows use for "refused".
            EXPECT_EQ(e.GetLastErrorCode(), KE_INVALID_PARAMETER);
            got.clear();
        }
        // The path is narrowed character by character, which is enough for a failure message; the
        // comparison itself uses the wide strings.
        EXPECT_EQ(got, c.expected) << std::string(c.path.begin(), c.path.end());
    }
}

// Wherever the template names a package (relative, below a downloads address, absolute), the
// site holds it at the path the product resolves it to.
TEST(KSiteTool, PackagesLandWhereTheProductLooksForThem)
{
    // With its port: the product writes the port into the addresses it resolves.
    const std::wstring base = L"http://site.example:8080/root/";
    // In the last row the searched texts include their quotes. The first replacement puts in an
    // address that ends in "apps/alpha.msi", and without the opening quote the second one would
    // match inside it. Two are needed because the template spells that path with both separators.
    // In the middle row "<programs" matches the opening tag and not "</programs>", so the new
    // element lands in front of the list.
    struct Case
    {
        const char* what;
        std::string templateText;
    } cases[] = {
        {"relative paths", kTemplate},
        {"below a downloads address",
         Replace(kTemplate, "<programs",
                 "<updateserver downloadsurl=\"http://site.example:8080/root/files/\"/><programs")},
        {"absolute addresses",
         Replace(Replace(Replace(kTemplate, "\"apps\\alpha.msi\"",
                                 "\"http://site.example:8080/root/apps/alpha.msi\""),
                         "\"apps/alpha.msi\"", "\"http://site.example:8080/root/apps/alpha.msi\""),
                 "\"beta one.exe\"", "\"http://site.example:8080/root/beta%20one.exe\"")},
    };
    for (const Case& c : cases)
    {
        SiteFixture site;
        // The case is recognised by its text, so this has to change together with the row's name
        // in the table.
        if (std::string(c.what) == "below a downloads address")
        {
            // The packages folder mirrors the site: the files sit below "files".
            CreateDirectoryW((site.packages / L"files").c_str(), nullptr);
            // CreateDirectoryW makes one level at a time, so "files" has to exist before the
            // folders in it.
            CreateDirectoryW((site.packages / L"files\\apps").c_str(), nullptr);
            CreateDirectoryW((site.packages / L"files\\icons").c_str(), nullptr);
            ktest::WriteBytes(site.packages / L"files\\apps\\alpha.msi", kAlpha);
            ktest::WriteBytes(site.packages / L"files\\beta one.exe", kBeta);
            ktest::WriteBytes(site.packages / L"files\\icons\\beta.png", kIcon);
        }
        site.WriteTemplate(c.templateText);
        // The address stands without quotes because it has no spaces.
        const ToolRun run = RunSiteTool(site.Args(L" --serial 1 --base-url " + base));
        ASSERT_EQ(run.code, 0u) << c.what << ": " << run.output;

        CKInstallConfig config;
        config.SetLanguage(L"en-uk");
        // The file is read straight from the output folder and given the site's address as its
        // base. Nothing is fetched, so the example server need not exist.
        config.AddProgramConfigs(CKUpdateSigner::ReadTextFile(site.Config()), Web, true, base);
        const struct
        {
            const wchar_t* id;
            // Refers to the constants at the top, which outlive the test, so the package texts are
            // not copied.
            const std::string& bytes;
        } expected[] = {{L"Alpha", kAlpha}, {L"Beta", kBeta}};
        for (const auto& e : expected)
        {
            const CKProgramConfig* program = config.GetLatestProgramConfigByID(e.id);
            ASSERT_TRUE(program) << c.what;
            const std::wstring url = program->GetSetupProgPath();
            // Has to hold before the next step, which cuts off as many characters as the base has.
            ASSERT_EQ(url.compare(0, base.size(), base), 0)
                << c.what << ": " << std::string(url.begin(), url.end());
            std::wstring relative = url.substr(base.size());
            size_t space;
            // Turns the address back into a file name: each round shortens "%20" to one space, so
            // "beta%20one.exe" becomes "beta one.exe" and the loop ends when none is left.
            while ((space = relative.find(L"%20")) != std::wstring::npos)
                relative.replace(space, 3, L" ");
            // Reading the package at the path taken from the product's own address is the point of
            // the test: the tool's idea of the place and the product's have to meet in one file.
            EXPECT_EQ(ktest::ReadBytes(site.out / CKFileUtilities::SetPathSeparator(relative, L'\\')),
                      e.bytes)
                << c.what;
            EXPECT_EQ(program->GetFileSize(), int64_t(e.bytes.size())) << c.what;
        }
    }
}
