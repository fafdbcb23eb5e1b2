// The site tool writes into a site that is being served: a client holding any configuration that
// was ever served finds every file it names, whole and matching, until the operator prunes.
#include "KFileDigest.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KSiteToolRun.h"
#include "KUpdateSigner.h"
#include "KUpdateSiteBuilder.h"
#include "KXMLRSig.h"
#include "KXmlPath.h"
#include <functional>
#include <gtest/gtest.h>

using ktest::Quote;
using ktest::RunSiteTool;
using ktest::ToolRun;

namespace
{
const char kTemplate[] = R"(<setupconfig><programs>
  <program id="Alpha" name="Alpha"><version-info version="1.0"/>
    <setup-prog lang="en-uk" path="alpha.msi" type="msi"/></program>
  <program id="Beta" name="Beta"><version-info version="1.0"/>
    <setup-prog lang="en-uk" path="setups/beta.exe" type="exe"/>
    <resources><resourceImage id="icon" path="beta.png"/></resources></program>
</programs></setupconfig>)";

struct Site : ktest::SiteFolders
{
    Site()
    {
        CreateDirectoryW((packages / L"setups").c_str(), nullptr);
        Write("alpha 1", "beta 1");
        ktest::WriteBytes(packages / L"beta.png", "picture");
        WriteTemplate(kTemplate);
    }
    void Write(const std::string& alpha, const std::string& beta) const
    {
        ktest::WriteBytes(packages / L"alpha.msi", std::string(3000, 'a') + alpha);
        ktest::WriteBytes(packages / L"setups\\beta.exe", std::string(5000, 'b') + beta);
    }
};

// Every file a configuration names, as a client would fetch it from the site's folder.
struct Named
{
    std::wstring path;
    std::wstring size, sha1, sha256; // empty for a picture
};

std::vector<Named> NamedFiles(const std::wstring& configText)
{
    XmlNode root;
    XmlParseSettings settings = XmlParseSettings::Trimmed();
    root.Load(configText, settings);
    std::vector<Named> named;
    std::vector<XmlNode*> programs;
    SelectNodes(&root, L"programs/program", programs);
    for (XmlNode* program : programs)
    {
        std::vector<XmlNode*> nodes;
        SelectNodes(program, L"setup-prog", nodes);
        for (XmlNode* node : nodes)
            named.push_back({node->GetAttributeValue(L"path").value_or(L""),
                             node->GetAttributeValue(L"filesize").value_or(L""),
                             node->GetAttributeValue(L"sha1checksum").value_or(L""),
                             node->GetAttributeValue(L"sha256checksum").value_or(L"")});
        nodes.clear();
        SelectNodes(program, L"resources/resourceImage", nodes);
        for (XmlNode* node : nodes)
            named.push_back({node->GetAttributeValue(L"path").value_or(L""), L"", L"", L""});
    }
    return named;
}

// The configuration verifies and every file it names is in the folder with its size and checksums.
void ExpectWhole(const std::wstring& folder, const std::wstring& configText, const char* what)
{
    SCOPED_TRACE(what);
    const KBytes certificate = CKUpdateSigner::ReadBytes(KTEST_BUILT("devkeys/update-signing.cer"));
    EXPECT_TRUE(CKXMLRSig::VerifyXML(configText, certificate));
    const std::vector<Named> named = NamedFiles(configText);
    EXPECT_EQ(named.size(), 3u);
    for (const Named& file : named)
    {
        const std::wstring local = folder + L"\\" + CKFileUtilities::SetPathSeparator(file.path, L'\\');
        ASSERT_TRUE(CKFileUtilities::FileExists(local)) << KWideToUtf8(file.path);
        if (file.size.empty())
            continue;
        EXPECT_EQ(std::to_wstring(CKFileUtilities::GetFileSize(local)), file.size) << KWideToUtf8(file.path);
        const CKChecksums actual = CKFileDigest::OfFile(local, CKChecksums(L"", L"x"));
        EXPECT_EQ(actual.Sha1(), file.sha1) << KWideToUtf8(file.path);
        EXPECT_EQ(actual.Sha256(), file.sha256) << KWideToUtf8(file.path);
        EXPECT_EQ(file.sha256.size(), 64u);
    }
}

std::wstring ReadConfig(const ktest::SiteFolders& site)
{
    return CKUpdateSigner::ReadTextFile(site.Config());
}

std::wstring PathOf(const std::wstring& configText, size_t index)
{
    return NamedFiles(configText).at(index).path;
}
} // namespace

TEST(KSiteTool, ANewBuildKeepsWhatThePublishedConfigurationNamesUntilAPrune)
{
    Site site;
    ASSERT_EQ(RunSiteTool(site.Args(L" --serial 1")).code, 0u);
    const std::wstring first = ReadConfig(site);
    ktest::WriteBytes(site.out / L"index.html", "the operator's own page");

    // A new alpha; beta and the picture unchanged.
    site.Write("alpha 2", "beta 1");
    const ToolRun second = RunSiteTool(site.Args());
    ASSERT_EQ(second.code, 0u) << second.output;
    const std::wstring current = ReadConfig(site);
    EXPECT_NE(PathOf(current, 0), PathOf(first, 0));
    EXPECT_EQ(PathOf(current, 1), PathOf(first, 1));
    // A client that fetched the first configuration a moment ago still gets what it names.
    ExpectWhole(site.out.Path(), first, "the first configuration after the second build");
    ExpectWhole(site.out.Path(), current, "the second configuration");

    // A prune by a configuration that does not verify removes nothing.
    const std::string good = ktest::ReadBytes(site.Config());
    std::string forged = good;
    forged.replace(forged.find("name=\"Beta\""), 11, "name=\"Beto\"");
    ktest::WriteBytes(site.Config(), forged);
    const std::wstring pruneArgs =
        L"--prune --out " + Quote(site.out.Path()) + L" --certificate " + Quote(site.certificate);
    const ToolRun refused = RunSiteTool(pruneArgs);
    EXPECT_EQ(refused.code, 1u) << refused.output;
    EXPECT_NE(refused.output.find("does not verify"), std::string::npos) << refused.output;
    ktest::WriteBytes(site.Config(), good);
    ExpectWhole(site.out.Path(), first, "the first configuration after a refused prune");

    // A copy left half-written by an interrupted build goes with the prune.
    const std::wstring stale = site.out / PathOf(current, 1) + L".new";
    ktest::WriteBytes(stale, "half");
    const ToolRun pruned = RunSiteTool(pruneArgs);
    ASSERT_EQ(pruned.code, 0u) << pruned.output;
    EXPECT_NE(pruned.output.find("removed: 2"), std::string::npos) << pruned.output;
    EXPECT_FALSE(CKFileUtilities::FileExists(site.out / PathOf(first, 0)));
    EXPECT_FALSE(CKFileUtilities::FileExists(stale));
    EXPECT_FALSE(CKFileUtilities::FileExists(CKFileUtilities::GetPathFromFilename(
        site.out / CKFileUtilities::SetPathSeparator(PathOf(first, 0), L'\\'))))
        << "the emptied folder stayed";
    ExpectWhole(site.out.Path(), current, "the second configuration after the prune");
    EXPECT_EQ(ktest::ReadBytes(site.out / L"index.html"), "the operator's own page");

    // What another configuration beside it names is kept too.
    site.Write("alpha 3", "beta 3");
    ASSERT_EQ(RunSiteTool(site.Args(L" --name internetupdate20.xml --serial 1")).code, 0u);
    const ToolRun again = RunSiteTool(pruneArgs);
    ASSERT_EQ(again.code, 0u) << again.output;
    EXPECT_NE(again.output.find("removed: 0"), std::string::npos) << again.output;
    ExpectWhole(site.out.Path(), current, "the configuration after the second prune");
    ExpectWhole(site.out.Path(), CKUpdateSigner::ReadTextFile(site.out / L"internetupdate20.xml"),
                "the other configuration after the second prune");
}

// A build that stops on the way, over a published site: the configuration served and every file it
// names are what they were, so a client that fetches the site meanwhile or afterwards is served a
// whole site.
TEST(KSiteTool, ABuildThatFailsMidwayLeavesTheServedSiteWhole)
{
    ktest::TempDir otherKeys;
    CKUpdateSigner::GenerateKeyPair(otherKeys / L"other.key", otherKeys / L"other.cer", L"Other");
    struct Case
    {
        const char* what;
        std::function<void(Site&)> spoil; // after the first build, before the second
        std::string message;
    } cases[] = {
        {"the second package cannot be published",
         [](Site& site) {
             // A folder where the new beta would go: alpha's new copy is published, then the
             // build stops.
             const CKChecksums beta =
                 CKFileDigest::OfFile(site.packages / L"setups\\beta.exe", CKChecksums(L"", L"x"));
             const std::wstring blocked = site.out / L"packages\\" + beta.Sha256() + L"\\beta.exe";
             CKFileUtilities::BuildDirectory(blocked);
         },
         "beta.exe"},
        {"the second package is missing",
         [](Site& site) { DeleteFileW((site.packages / L"setups\\beta.exe").c_str()); }, "has no file"},
        {"a key of another certificate", [&](Site& site) { site.key = otherKeys / L"other.key"; },
         "does not match the certificate"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Site site;
        ASSERT_EQ(RunSiteTool(site.Args(L" --serial 1")).code, 0u);
        const std::string served = ktest::ReadBytes(site.Config());
        site.Write("alpha 2", "beta 2");
        c.spoil(site);
        const ToolRun run = RunSiteTool(site.Args());
        EXPECT_EQ(run.code, 1u) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("no configuration written"), std::string::npos) << run.output;
        EXPECT_EQ(ktest::ReadBytes(site.Config()), served);
        ExpectWhole(site.out.Path(), ReadConfig(site), c.what);
        EXPECT_FALSE(CKFileUtilities::FileExists(site.Config() + L".new"));
        // The product's own update check takes the site as it is served.
        ktest::ServedSite check(site.out.Path());
        EXPECT_FALSE(check.Check().empty());
    }
}
