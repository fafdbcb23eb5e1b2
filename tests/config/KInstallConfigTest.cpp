/*
 * Checks how an installer configuration is built from XML and what it then answers about
 * languages, categories, vendors, documents and programs. Loading has two steps: LoadBaseConfig
 * replaces everything held so far, then AddProgramConfigs can run several times and merges media
 * and web programs into one version set per id. FindBestConfig picks one version from such a set,
 * depending on the origin asked for, on whether the configuration is an uninstaller's and on what
 * is installed. Larger texts come from fixture files, small ones are written in the tests.
 */
#include "KConfigTestHelpers.h"
#include "KException.h"
#include "KInstallConfig.h"
#include "KTestUpdateSettings.h"
#include "KUpdateServerURL.h"
#include <gtest/gtest.h>

namespace
{
using Ids = std::vector<std::wstring>;

// One text serves both steps. The base must come first, because loading it drops the programs
// already held. The empty base URL lets the programs take the address from their own
// configuration.
void LoadMedia(CKInstallConfig& config, const std::string& file, bool includeNWARequired = true)
{
    const std::wstring text = ktest::ConfigText(file);
    config.LoadBaseConfig(text);
    config.AddProgramConfigs(text, Media, includeNWARequired, L"");
}

// Turns a null result into text, so a check can compare "no program" like a name.
std::wstring NameOf(const CKProgramConfig* program)
{
    return program ? program->GetName() : L"(none)";
}

// Reduces each set to the name of its best version of any origin. The order is kept, so comparing
// the result also checks the order of the sets.
Ids Names(const CKInstallConfig& config, const std::vector<CKProgramVersionSet*>& sets)
{
    Ids names;
    for (const CKProgramVersionSet* set : sets)
        names.push_back(NameOf(config.FindBestConfig(set, Any)));
    return names;
}
} // namespace

TEST(CKInstallConfig, TopLevel)
{
    CKInstallConfig config;
    config.LoadBaseConfig(ktest::ConfigText("top-level.xml"));
    EXPECT_FALSE(config.IsUninstallerXML());
    EXPECT_TRUE(config.AdvertiseMediaPlayer11()); // absent
    EXPECT_TRUE(config.IsWebInstaller());         // no programs at all

    EXPECT_EQ(config.GetLanguages(false), (Ids{L"en-uk", L"de", L"fr-fr"}));
    EXPECT_EQ(config.GetLanguages(true), (Ids{L"en-uk", L"fr-fr"}));
    // This list has one entry more than the list of ids, so the two must not be taken as equally
    // long.
    EXPECT_EQ(config.GetFullLanguages(false), (Ids{L"English", L"Deutsch", L"Fran&cais", L"Nameless"}));
    EXPECT_EQ(config.GetFullLanguages(true), (Ids{L"English", L"Fran&cais", L"Nameless"}));
    // The id is matched without case, and an unknown one gives an empty text.
    EXPECT_EQ(config.GetLanguageName(L"DE"), L"Deutsch");
    EXPECT_EQ(config.GetLanguageName(L"it"), L"");

    EXPECT_EQ(config.GetCategoryCount(), 2u);
    EXPECT_EQ(config.GetCategoryId(0), L"apps");
    EXPECT_EQ(config.GetCategoryId(1), L""); // no id
    EXPECT_EQ(config.GetCategoryId(2), L""); // out of range
    EXPECT_EQ(config.GetCategoryText(L"apps", L"de"), L"Anwendungen");
    EXPECT_EQ(config.GetCategoryText(L"apps", L"fi"), L"");
    EXPECT_EQ(config.GetCategoryImagePath(L"apps", L"title"), L"Resources\\apps.png");
    EXPECT_EQ(config.GetCategoryImagePath(L"apps", L"other"), L"");
    // Access by position also reaches the second category, which has no id to look it up by.
    EXPECT_EQ(config.GetCategoryTextAt(0, L"EN-UK"), L"Applications");
    EXPECT_EQ(config.GetCategoryTextAt(1, L"en-uk"), L"No id");
    EXPECT_EQ(config.GetCategoryTextAt(1, L"de"), L""); // no "text"
    EXPECT_EQ(config.GetCategoryTextAt(5, L"de"), L"");
    EXPECT_EQ(config.GetVendorCount(), 1u);
    EXPECT_EQ(config.GetVendorId(0), L"valdor");
    EXPECT_EQ(config.GetVendorText(L"valdor", L"en-uk"), L"Valdor");
    EXPECT_EQ(config.GetVendorTextAt(0, L"en-uk"), L"Valdor");

    // Documents follow the current language; the first match counts.
    EXPECT_EQ(config.GetEULAPath(), L"eula_en.txt");
    // The same call gives an empty path once German is set: a language without its own document
    // does not fall back to the English one.
    EXPECT_EQ(config.GetNWAPath(), L"Docs\\nwa.txt");
    EXPECT_EQ(config.GetWelcomePath(), L"");
    config.SetLanguage(L"de");
    // The paths are looked up at each call, so the new language counts without loading again.
    EXPECT_EQ(config.GetEULAPath(), L"eula_de.txt");
    EXPECT_EQ(config.GetNWAPath(), L"");
    EXPECT_EQ(config.GetWelcomePath(), L"welcome_de.txt");

    EXPECT_EQ(config.GetUpdateServerXMLConfigURL(false), L"http://updates.example.com/phones/internetupdate.xml");
    // This one is static and works on the root node it is given, not on the state of a
    // configuration object.
    EXPECT_EQ(CKInstallConfig::GetUpdateServerBinBaseURL(config.GetRoot()), L"http://downloads.example.com/bin/");
    EXPECT_EQ(config.GetMediaIntendedMCs(), (Ids{L"RM-11", L"RM-12"}));
}

TEST(CKInstallConfig, EmptyConfigurationGivesDefaults)
{
    CKInstallConfig config;
    config.LoadBaseConfig(L"<setupconfig/>");
    EXPECT_FALSE(config.IsUninstallerXML());
    EXPECT_TRUE(config.AdvertiseMediaPlayer11());
    EXPECT_TRUE(config.IsWebInstaller());
    EXPECT_EQ(config.GetLanguages(false), Ids{});
    EXPECT_EQ(config.GetCategoryCount(), 0u);
    EXPECT_EQ(config.GetVendorId(0), L"");
    EXPECT_EQ(config.GetEULAPath(), L"");
    EXPECT_EQ(config.GetMediaIntendedMCs(), Ids{});
    EXPECT_EQ(config.GetUpdateServerXMLConfigURL(false), L"");
    EXPECT_EQ(config.GetProgramCount(), 0u);
    // A position or id that does not exist gives null, so callers have to check before using the
    // program.
    EXPECT_EQ(config.GetLatestProgramConfigAt(0), nullptr);
    EXPECT_EQ(config.GetProgramConfigsByID(L"x"), nullptr);
    // A null set is accepted, so the result of GetProgramConfigsByID can be passed on directly
    // even for an unknown id.
    EXPECT_EQ(config.FindBestConfig(nullptr, Any), nullptr);
    config.AddProgramConfigs(L"", Media, true, L""); // nothing to add
    EXPECT_EQ(config.GetProgramCount(), 0u);
}

TEST(CKInstallConfig, UpdateServerDefaultFromRegistry)
{
    // No "configurl": the registry's address or the built-in one, converted.
    ktest::UpdateURLGuard urlGuard; // the web update tests change the value meanwhile
    CKInstallConfig config;
    config.LoadBaseConfig(L"<setupconfig><updateserver configurl=\"\"/></setupconfig>");
    EXPECT_EQ(config.GetUpdateServerXMLConfigURL(false), L"");
    // An empty "configurl" counts like a missing one. The flag decides what happens then: false
    // leaves the address empty, true asks for the fallback.
    EXPECT_EQ(config.GetUpdateServerXMLConfigURL(true), GetUpdateServerXMLURLFromRegistry());

    // The machine running the test may have an address of its own in the registry. The built-in
    // one can be checked only when nothing is stored.
    const std::wstring stored = CKRegistry::GetStringValue(kUpdateManagerKey, kUpdateURLValue, std::wstring());
    if (stored.empty())
    {
        EXPECT_EQ(GetUpdateServerXMLURLFromRegistry(), kDefaultUpdateServerURL);
        const std::wstring url(kDefaultUpdateServerURL);
        EXPECT_EQ(url.substr(url.find(L"/files/")), L"/files/support/cirrus/phones/software/internetupdate20.xml");
    }
    // An address ending in a slash gets the file name appended, and one that already names an XML
    // file stays as it is. An empty address throws instead of turning into a bare file name.
    EXPECT_EQ(ConvertUpdateServerURLIfNeeded(L"http://a.example.com/x/"), L"http://a.example.com/x/internetupdate.xml");
    EXPECT_EQ(ConvertUpdateServerURLIfNeeded(L"http://a.example.com/x.xml"), L"http://a.example.com/x.xml");
    EXPECT_THROW(ConvertUpdateServerURLIfNeeded(L""), CKException);
}

TEST(CKInstallConfig, UninstallerAttributes)
{
    CKInstallConfig config;
    LoadMedia(config, "uninstaller.xml");
    EXPECT_TRUE(config.IsUninstallerXML());
    EXPECT_FALSE(config.AdvertiseMediaPlayer11());
    EXPECT_FALSE(config.IsWebInstaller());
}

TEST(CKInstallConfig, EqualVersionsKeepTheFirst)
{
    CKInstallConfig config;
    LoadMedia(config, "duplicate-versions.xml");
    ASSERT_EQ(config.GetProgramCount(), 1u);
    const CKProgramVersionSet* set = config.GetProgramConfigsByID(L"tool");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->size(), 2u);
    // A set runs from the highest version to the lowest and is keyed by the version text. A
    // program whose version is already held is left out, so 1.0 still belongs to "first" and the
    // older version follows it.
    EXPECT_EQ(set->begin()->second->GetName(), L"first");
    EXPECT_EQ(set->begin()->first, L"1.0");
    EXPECT_EQ(std::next(set->begin())->second->GetName(), L"older");
    // Loading the same file again adds nothing.
    config.AddProgramConfigs(ktest::ConfigText("duplicate-versions.xml"), Web, true, L"");
    EXPECT_EQ(config.GetProgramConfigsByID(L"tool")->size(), 2u);
    // The second load came with Web as its origin. Finding Media here proves that the entry was
    // kept and not overwritten.
    EXPECT_EQ(config.GetLatestProgramConfigByID(L"tool")->GetProgramOrigin(), Media);
}

TEST(CKInstallConfig, LatestAndBestMediaVersions)
{
    CKInstallConfig config;
    LoadMedia(config, "media-programs.xml");
    EXPECT_FALSE(config.IsWebInstaller());
    ASSERT_EQ(config.GetProgramCount(), 4u); // ids in the order first loaded
    EXPECT_EQ(config.GetLatestProgramConfigAt(0)->GetName(), L"Suite 2.0");
    EXPECT_EQ(config.GetLatestProgramConfigAt(1)->GetName(), L"Player 1.0");
    EXPECT_EQ(config.GetLatestProgramConfigAt(3)->GetName(), L"Viewer 1.0");
    EXPECT_EQ(config.GetLatestProgramConfigAt(4), nullptr);
    // The latest configuration is the head of the set, here 2.0, while FindBestConfig picks 1.0
    // from the same set below. The two calls are not interchangeable.
    EXPECT_EQ(config.GetLatestProgramConfigByID(L"suite")->GetName(), L"Suite 2.0");
    EXPECT_EQ(config.GetLatestProgramConfigByID(L"SUITE"), nullptr); // ids are case-sensitive
    // In an installer configuration the last (lowest) media version wins.
    const CKProgramVersionSet* suite = config.GetProgramConfigsByID(L"suite");
    EXPECT_EQ(NameOf(config.FindBestConfig(suite, Media)), L"Suite 1.0");
    // An origin without any version gives null. Any then has only the media choice left and
    // returns the same as Media.
    EXPECT_EQ(NameOf(config.FindBestConfig(suite, Web)), L"(none)");
    EXPECT_EQ(NameOf(config.FindBestConfig(suite, Any)), L"Suite 1.0");

    // Programs of media origin take the base URL of their own configuration.
    EXPECT_EQ(config.GetLatestProgramConfigByID(L"suite")->GetBaseURL(), L"http://downloads.example.com/media/");
    EXPECT_EQ(config.GetLatestProgramConfigByID(L"suite")->GetLanguage(), L"en-uk");
}

TEST(CKInstallConfig, WebProgramsMergeWithMediaPrograms)
{
    CKInstallConfig config;
    LoadMedia(config, "media-programs.xml");
    config.AddProgramConfigs(ktest::ConfigText("web-update.xml"), Web, true, L"http://updates.example.com/phones/");
    // Just "news" is a new id. The other web programs join the sets that the media created, so the
    // count goes from 4 to 5.
    ASSERT_EQ(config.GetProgramCount(), 5u);

    // A mandatory update removes every media version of its program.
    const CKProgramVersionSet* suite = config.GetProgramConfigsByID(L"suite");
    // The media brought 2.0 and 1.0. Both are gone from the set itself, so asking for Media finds
    // nothing afterwards, even though the media did contain the program.
    ASSERT_EQ(suite->size(), 1u);
    EXPECT_EQ(NameOf(config.FindBestConfig(suite, Media)), L"(none)");
    EXPECT_EQ(NameOf(config.FindBestConfig(suite, Any)), L"Suite 2.5 web");
    // Web programs take the base URL passed with them, while the media programs of the same
    // configuration keep their own.
    EXPECT_EQ(config.FindBestConfig(suite, Any)->GetBaseURL(), L"http://updates.example.com/phones/");

    struct Case
    {
        const wchar_t* id;
        const wchar_t* best;
    } cases[] = {
        {L"player", L"Player 1.0"},  // the web version is older
        {L"sync", L"Sync 3.0"},      // equal versions are one: the media one stays
        {L"viewer", L"Viewer 1.1 web"}, // strictly newer
        {L"news", L"News 1.0 web"},  // web only
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameOf(config.FindBestConfig(config.GetProgramConfigsByID(c.id), Any)), c.best)
            << KWideToUtf8(c.id);
    // The older web version of the player stays in its set although it is not chosen. The sync set
    // has one entry because its web version equals the one from the media.
    EXPECT_EQ(config.GetProgramConfigsByID(L"player")->size(), 2u);
    EXPECT_EQ(config.GetProgramConfigsByID(L"sync")->size(), 1u);

    // Categories follow the best configuration: the viewer moved to "apps" on the web.
    std::vector<CKProgramVersionSet*> sets;
    // The vector is refilled by each of these calls, not extended. The sets come in the order in
    // which their ids were first loaded, so "news", known from the web alone, is last in its
    // category.
    config.GetProgramConfigsByCategory(L"apps", sets);
    EXPECT_EQ(Names(config, sets), (Ids{L"Suite 2.5 web", L"Sync 3.0", L"Viewer 1.1 web"}));
    config.GetProgramConfigsByCategory(L"media", sets);
    EXPECT_EQ(Names(config, sets), (Ids{L"Player 1.0", L"News 1.0 web"}));
    // Category ids are compared with case. A category without programs empties the list, so
    // nothing of the previous call remains.
    config.GetProgramConfigsByCategory(L"Media", sets);
    EXPECT_TRUE(sets.empty());

    // Reloading the media after clearing the programs keeps nothing of the web.
    config.ClearPrograms();
    // Loading merges into what is held. Without the clearing above, "news" and the other web
    // versions would still be there.
    config.AddProgramConfigs(ktest::ConfigText("media-programs.xml"), Media, true, L"");
    EXPECT_EQ(config.GetProgramCount(), 4u);
    EXPECT_EQ(config.GetProgramConfigsByID(L"news"), nullptr);
}

TEST(CKInstallConfig, BaseURLFallsBackToUpdateServer)
{
    CKInstallConfig config;
    config.LoadBaseConfig(L"<c><updateserver configurl=\"http://u.example.com/cfg/update.xml\"/></c>");
    const std::wstring programs = L"<c><programs><program id=\"a\"/></programs></c>";
    // With no base URL passed, the address of the update configuration is used up to its last
    // slash: ".../cfg/update.xml" gives ".../cfg/".
    config.AddProgramConfigs(programs, Web, true, L"");
    EXPECT_EQ(config.GetLatestProgramConfigByID(L"a")->GetBaseURL(), L"http://u.example.com/cfg/");
    // The program has to go first. A second load of the same id and version would keep the entry
    // already held, together with its old base URL.
    config.ClearPrograms();
    config.AddProgramConfigs(programs, Web, true, L"http://override.example.com/x/");
    EXPECT_EQ(config.GetLatestProgramConfigByID(L"a")->GetBaseURL(), L"http://override.example.com/x/");
}

TEST(CKInstallConfig, UninstallerPrefersInstalledVersion)
{
    ktest::TestRegistryKey reg;
    // Just version 2.0 gets a registry check, so it is the one version here that can find itself
    // installed.
    const std::wstring check = KFormat(L"version-check-reg=\"%s\"", reg.Value(L"Version").c_str());
    const std::wstring xml = KFormat(
        L"<c uninstall-mode=\"true\"><programs>"
        L"<program id=\"t\" name=\"3.0\"><version-info version=\"3.0\"/></program>"
        L"<program id=\"t\" name=\"2.0\"><version-info version=\"2.0\" %s/></program>"
        L"<program id=\"t\" name=\"1.0\"><version-info version=\"1.0\"/></program>"
        L"</programs></c>",
        check.c_str());
    CKInstallConfig config;
    config.LoadBaseConfig(xml);
    config.AddProgramConfigs(xml, Media, true, L"");
    const CKProgramVersionSet* set = config.GetProgramConfigsByID(L"t");
    // Nothing installed: the highest version stays.
    EXPECT_EQ(NameOf(config.FindBestConfig(set, Media)), L"3.0");
    // The configuration that finds its program installed replaces it.
    reg.Set(L"Version", L"2.0");
    // The choice is not stored in the set. The same set gives 3.0 before the registry value is
    // written and 2.0 after it, without loading again.
    EXPECT_EQ(NameOf(config.FindBestConfig(set, Media)), L"2.0");
    EXPECT_EQ(NameOf(config.FindBestConfig(set, Any)), L"2.0");

    // The same programs in an installer configuration: the lowest version.
    CKInstallConfig installer;
    // The programs come from a text that has "uninstall-mode", but the mode is taken from the base
    // configuration, which lacks it.
    installer.LoadBaseConfig(L"<c/>");
    installer.AddProgramConfigs(xml, Media, true, L"");
    // The registry still says that 2.0 is installed. Outside uninstall mode this does not affect
    // the choice.
    EXPECT_EQ(NameOf(installer.FindBestConfig(installer.GetProgramConfigsByID(L"t"), Media)), L"1.0");
}

TEST(CKInstallConfig, NWARequiredProgramsOnRequest)
{
    CKInstallConfig config;
    LoadMedia(config, "nwa-required.xml", false);
    // The program that needs the NWA is not added at all, so neither the count nor a lookup by id
    // shows it.
    EXPECT_EQ(config.GetProgramCount(), 1u);
    EXPECT_EQ(config.GetProgramConfigsByID(L"needs-nwa"), nullptr);
    config.ClearPrograms();
    config.AddProgramConfigs(ktest::ConfigText("nwa-required.xml"), Media, true, L"");
    EXPECT_EQ(config.GetProgramCount(), 2u);
}

TEST(CKInstallConfig, Languages)
{
    CKInstallConfig config;
    config.LoadBaseConfig(L"<c/>");
    // Programs take over the language that the configuration has when they are loaded, so it is
    // set before the load.
    config.SetLanguage(L"fi");
    config.AddProgramConfigs(ktest::ConfigText("lang-from.xml"), Media, true, L"");
    // These pointers are used to the end of the test, across a further load and a language switch.
    // Both must leave the existing program objects in place.
    CKProgramConfig* leader = config.GetLatestProgramConfigByID(L"leader");
    CKProgramConfig* follower = config.GetLatestProgramConfigByID(L"follower");
    CKProgramConfig* orphan = config.GetLatestProgramConfigByID(L"orphan");
    EXPECT_EQ(follower->GetLanguage(), L"fi");

    // The user picks another language for the leader: its followers go along.
    leader->SetLanguage(L"de");
    leader->SetSetupLanguage(L"de");
    // Passes the leader's language on to the programs that follow it. The orphan does not follow
    // this leader and keeps "fi".
    config.SetDependantLanguages(*leader);
    EXPECT_EQ(follower->GetLanguage(), L"de");
    EXPECT_EQ(orphan->GetLanguage(), L"fi");

    // A later load copies the leader's language again.
    follower->SetLanguage(L"it");
    // This load brings no programs, yet it still renews the followers' languages. A language set
    // directly on a follower therefore lasts only until the next load.
    config.AddProgramConfigs(L"<c><programs/></c>", Web, true, L"x");
    EXPECT_EQ(follower->GetLanguage(), L"de");

    // Switching the configuration's language overrides every text language, not setup languages.
    config.SetLanguage(L"sv");
    EXPECT_EQ(config.GetLanguage(), L"sv");
    EXPECT_EQ(leader->GetLanguage(), L"sv");
    EXPECT_EQ(follower->GetLanguage(), L"sv");
    // "de" was set by hand and the orphan's "fi" came with the load. The switch to "sv" changes
    // neither.
    EXPECT_EQ(leader->GetSetupLanguage(), L"de");
    EXPECT_EQ(orphan->GetSetupLanguage(), L"fi");
}

TEST(CKInstallConfig, WebInstallerHasEmptyPrograms)
{
    CKInstallConfig config;
    LoadMedia(config, "web-installer.xml");
    EXPECT_TRUE(config.IsWebInstaller());
    EXPECT_EQ(config.GetProgramCount(), 0u);
    EXPECT_EQ(config.GetLanguages(true), (Ids{L"en-uk"}));
}

TEST(CKInstallConfig, SyntaxErrorsKeepWhatWasRead)
{
    CKInstallConfig config;
    // Both loading steps run on the faulty text without throwing, and the language and the program
    // read before the fault can be used.
    LoadMedia(config, "broken.xml");
    EXPECT_EQ(config.GetLanguages(false), (Ids{L"en-uk"}));
    EXPECT_NE(config.GetProgramConfigsByID(L"good"), nullptr);
    EXPECT_EQ(config.GetCategoryCount(), 0u); // the element being read at the fault is dropped
    EXPECT_EQ(config.GetVendorCount(), 0u);

    // A new base configuration replaces everything.
    config.LoadBaseConfig(L"<c/>");
    // The programs go together with the old base, so AddProgramConfigs has to run again after each
    // LoadBaseConfig.
    EXPECT_EQ(config.GetProgramCount(), 0u);
    EXPECT_EQ(config.GetLanguages(false), Ids{});
}
