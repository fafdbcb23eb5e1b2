/*
 * Runs the configuration validator on a test medium, first intact and then with a fault put in,
 * and compares its return value, report and problem list. The return value counts failed tests,
 * while the problem list can hold several entries for one test or an entry for none. A missing or
 * unreadable file ends the run early; other faults let the remaining tests go on. The medium has
 * to be set up before the validator runs, because the configuration is opened by a relative name.
 */
#include "KConfigValidator.h"
#include "KTestMedia.h"
#include <gtest/gtest.h>
#include <set>

namespace
{
// The order is the numbering: test n is entry n - 1, and the sets of failed tests below use these
// numbers. A new name in the middle shifts the numbers after it in the expectations.
const wchar_t* const kNames[] = {
    L"TestConfigFileExistence",
    L"TestConfigRead",
    L"TestLanguageIDs",
    L"TestLanguageNames",
    L"TestCategoryCount",
    L"TestCategoryIDs",
    L"TestCategoryTextsForAllLanguages",
    L"TestVendorCount",
    L"TestVendorIDs",
    L"TestVendorTextsForAllLanguages",
    L"TestWelcomeEULANWAFiles",
    L"TestProgramCount",
    L"TestProgramIDs",
    L"TestProgramNames",
    L"TestProgramCategories",
    L"TestProgramDependencies",
    L"TestProgramSetupVersions",
    L"TestProgramRequiredAttrs",
    L"TestProgramIconResources",
    L"TestProgramTextsForAllLanguages",
};

// The report a run of every test gives when exactly the tests in failed fail.
std::wstring Report(const std::set<int>& failed)
{
    std::wstring report = L"Test-report:\n\n";
    for (int n = 1; n <= 20; ++n)
        report += L"[SetupConfig." + std::to_wstring(n) + L"] " + kNames[n - 1] +
                  (failed.count(n) ? L" failed.\n" : L" passed.\n");
    return report;
}

using Problems = std::vector<std::wstring>;
} // namespace

// The baseline for the fault tests: the unchanged medium gives no problem, so whatever they find
// comes from their own edit.
TEST(KConfigValidator, GoodMediumPassesEveryTest)
{
    ktest::TestMedia media;
    CKConfigValidator validator;
    EXPECT_EQ(validator.ValidateConfig(L"SetupConfig.xml"), 0);
    EXPECT_EQ(validator.GetReport(), Report({}));
    EXPECT_EQ(validator.GetProblems(), Problems{});
}

// Without a file the other tests have nothing to work on, so the report ends after its first line
// instead of listing them as failed.
TEST(KConfigValidator, MissingFileStopsAfterTheFirstTest)
{
    ktest::TestMedia media;
    DeleteFileW(L"SetupConfig.xml");
    std::vector<std::wstring> sunk;
    // The callback receives the problems as they are found; it must see the same texts in the same
    // order as the list read afterwards.
    CKConfigValidator validator([&](const std::wstring& p) { sunk.push_back(p); });
    EXPECT_EQ(validator.ValidateConfig(L"SetupConfig.xml"), 1);
    EXPECT_EQ(validator.GetReport(), L"Test-report:\n\n[SetupConfig.1] TestConfigFileExistence failed.\n");
    EXPECT_EQ(validator.GetProblems(), Problems{L"File not found [SetupConfig.xml]"});
    EXPECT_EQ(sunk, validator.GetProblems());
}

// Separates existence from reading: the file is there, so the first test passes, but it cannot be
// opened.
TEST(KConfigValidator, UnreadableFileStopsAfterTheSecondTest)
{
    ktest::TestMedia media;
    // A share mode of 0 refuses other opens for as long as this handle lives, even from the same
    // process.
    HANDLE h = CreateFileW(L"SetupConfig.xml", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CKConfigValidator validator;
    EXPECT_EQ(validator.ValidateConfig(L"SetupConfig.xml"), 1);
    // The expectation above does not leave the test when it fails, so the handle is closed in
    // either case.
    CloseHandle(h);
    EXPECT_EQ(validator.GetReport(), L"Test-report:\n\n[SetupConfig.1] TestConfigFileExistence passed.\n"
                                     L"[SetupConfig.2] TestConfigRead failed.\n");
    EXPECT_EQ(validator.GetProblems(), Problems{L"Error while reading file [SetupConfig.xml]"});
}

// Such text reads as a configuration with nothing in it. The read test passes, the tests that go
// through languages, categories or programs find no entry to object to, and only the three that
// demand at least one entry fail.
TEST(KConfigValidator, TextThatIsNotXmlFailsOnlyTheCountTests)
{
    ktest::TestMedia media("this is no configuration");
    CKConfigValidator validator;
    EXPECT_EQ(validator.ValidateConfig(L"SetupConfig.xml"), 3);
    EXPECT_EQ(validator.GetReport(), Report({5, 8, 12}));
    EXPECT_EQ(validator.GetProblems(),
              (Problems{L"No categories defined.", L"No vendors defined.", L"No programs defined."}));
}

// One fault at a time: which tests fail and what is logged.
TEST(KConfigValidator, SingleFaults)
{
    // One row replaces the text from by to in the good configuration. The replacement reaches each
    // occurrence: "docs\" changes six paths, and "categories>" renames the opening and the closing
    // tag together.
    struct Case
    {
        std::string from, to;
        // Numbers of the tests that must fail. One edit can fail two: renaming the category
        // "drivers" makes a duplicate (6) and leaves a program pointing at a category that is gone
        // (15). Duplicates are found regardless of case, but a program's category must match
        // exactly, so "Apps" does not find "apps".
        std::set<int> failed;
        // Compared in order, repeats included. The driver's only setup program is the one for
        // en-uk and serves de as well, so a fault in it is reported once for each language.
        // Removing it gives four problems per language, because the tick count, size and type are
        // then missing too. A dependency without a language is likewise reported twice, one
        // limited to de once.
        Problems problems;
    } cases[] = {
        {"lang=\"de\" lang-name", "lang=\"EN-UK\" lang-name", {3}, {L"Duplicate language ID found [EN-UK]"}},
        {"lang-name=\"Deutsch\"", "lang-name=\"\"", {4}, {L"No language name found [1]"}},
        {"lang-name=\"Deutsch\"", "lang-name=\"english\"", {4}, {L"Duplicate language name found [english]"}},
        {"categories>",
         "nocategories>",
         {5, 15},
         {L"No categories defined.", L"Invalid category found [apps]", L"Invalid category found [drivers]"}},
        {"category id=\"drivers\"",
         "category id=\"APPS\"",
         {6, 15},
         {L"Duplicate category ID found [APPS]", L"Invalid category found [drivers]"}},
        {"category id=\"drivers\"",
         "category",
         {6, 15},
         {L"No category ID found [1]", L"Invalid category found [drivers]"}},
        {"text=\"Anwendungen\"",
         "text=\"TREIBER\"",
         {7},
         {L"Duplicate category text found in language [0, de]"}},
        {"<resourceText lang=\"de\" text=\"Treiber\"/>", "", {7}, {L"No category text found [1, de]"}},
        {"vendors>", "novendors>", {8}, {L"No vendors defined."}},
        {"vendor id=\"valdor\"", "vendor", {9}, {L"No vendor ID found [0]"}},
        {"<resourceText lang=\"de\" text=\"Valdor\"/>", "", {10}, {L"No vendor text found [0, de]"}},
        {"nwa_de.txt", "nwa_xx.txt", {11}, {L"File not found [docs\\nwa_xx.txt]"}},
        {"<welcome lang=\"de\" path=\"docs\\welcome_de.txt\"/>", "", {11}, {L"File not found []"}},
        // Every missing file is a problem, the test fails once.
        {"docs\\",
         "nodocs\\",
         {11},
         {L"File not found [nodocs\\nwa_en.txt]", L"File not found [nodocs\\eula_en.txt]",
          L"File not found [nodocs\\welcome_en.txt]", L"File not found [nodocs\\nwa_de.txt]",
          L"File not found [nodocs\\eula_de.txt]", L"File not found [nodocs\\welcome_de.txt]"}},
        {"<programs>", "<noprograms>", {12}, {L"No programs defined."}},
        {"program id=\"Driver\"",
         "program id=\"SUITE\"",
         {13, 16},
         {L"Duplicate program ID found [SUITE]", L"Missing dependency [PC Suite -> driver]",
          L"Missing dependency [PC Suite -> driver]"}},
        {"name=\"PC Suite\" ", "", {14}, {L"Program name not defined [Suite]"}},
        {"category=\"apps\"", "category=\"Apps\"", {15}, {L"Invalid category found [Apps]"}},
        {"<depend-on id=\"driver\"/>",
         "<depend-on id=\"driver\"/><bundle id=\"tool\" lang=\"de\"/>",
         {16},
         {L"Missing dependency [PC Suite -> tool]"}},
        // Only x86 dependencies count.
        {"<depend-on id=\"driver\"/>",
         "<depend-on id=\"driver\"/><bundle id=\"tool\" arch=\"x64\"/>",
         {},
         {}},
        {"<version-info version=\"7.1\"/>", "", {17}, {L"Setup version not defined [Suite]"}},
        {"suite_de.msi", "missing.msi", {18}, {L"File not found [setup\\missing.msi]"}},
        {"ticks=\"10\"",
         "ticks=\"0\"",
         {18},
         {L"Invalid tick count [Connectivity Driver] in language en-uk",
          L"Invalid tick count [Connectivity Driver] in language de"}},
        {"installed-size=\"200\"",
         "installed-size=\"0\"",
         {18},
         {L"Invalid installed size [Connectivity Driver] in language en-uk",
          L"Invalid installed size [Connectivity Driver] in language de"}},
        {"type=\"exe\"",
         "type=\"\"",
         {18},
         {L"Setup program type not defined [Connectivity Driver] in language en-uk",
          L"Setup program type not defined [Connectivity Driver] in language de"}},
        {"<setup-prog lang=\"en-uk\" path=\"setup\\driver.exe\" type=\"exe\" ticks=\"10\" "
         "installed-size=\"200\"/>",
         "",
         {18},
         {L"No setup-program defined to [Connectivity Driver] in language [en-uk]",
          L"Invalid tick count [Connectivity Driver] in language en-uk",
          L"Invalid installed size [Connectivity Driver] in language en-uk",
          L"Setup program type not defined [Connectivity Driver] in language en-uk",
          L"No setup-program defined to [Connectivity Driver] in language [de]",
          L"Invalid tick count [Connectivity Driver] in language de",
          L"Invalid installed size [Connectivity Driver] in language de",
          L"Setup program type not defined [Connectivity Driver] in language de"}},
        // A SHA-256 checksum is 64 hexadecimal digits; a right one is no problem.
        {"type=\"exe\"",
         "type=\"exe\" sha256checksum=\"abc\"",
         {18},
         {L"Invalid SHA-256 checksum [Connectivity Driver] in language en-uk (64 hexadecimal digits "
          L"expected)",
          L"Invalid SHA-256 checksum [Connectivity Driver] in language de (64 hexadecimal digits expected)"}},
        {"type=\"exe\"",
         "type=\"exe\" sha256checksum=\"B94D27B9934D3E08A52E52D7DA7DABFAC484EFE37A5380EE9088F7ACE2EFCDEG\"",
         {18},
         {L"Invalid SHA-256 checksum [Connectivity Driver] in language en-uk (64 hexadecimal digits "
          L"expected)",
          L"Invalid SHA-256 checksum [Connectivity Driver] in language de (64 hexadecimal digits expected)"}},
        {"type=\"exe\"",
         "type=\"exe\" sha256checksum=\"B94D27B9934D3E08A52E52D7DA7DABFAC484EFE37A5380EE9088F7ACE2EFCDE9\"",
         {},
         {}},
        {"path=\"suite_inst.png\"",
         "path=\"gone.png\"",
         {19},
         {L"Icon resource path not defined [PC Suite, icon_installed]"}},
        {"<resourceImage id=\"icon\" path=\"driver.png\"/>",
         "",
         {19},
         {L"Icon resource path not defined [Connectivity Driver, icon]"}},
        // The first missing text ends the test: nothing after it is looked at.
        {"text=\"Das Telefon verwalten.\"",
         "text=\"\"",
         {20},
         {L"Resource text not found [PC Suite, desc, de]"}},
        {"<resourceText id=\"name\" lang=\"en-uk\" text=\"PC Suite\"/>",
         "",
         {20},
         {L"Resource text not found [PC Suite, name, en-uk]"}},
        // A hidden program's texts are checked only as a dependency, and do not fail that test.
        {"text=\"Verbindet das Telefon.\"",
         "text=\"\"",
         {},
         {L"Resource text not found [Connectivity Driver, desc, de]"}},
        {"hidden=\"true\"",
         "",
         {20},
         {L"Resource text not found [Connectivity Driver, desc, en-uk]",
          L"Resource text not found [Connectivity Driver, desc, en-uk]"}},
    };
    for (const Case& c : cases)
    {
        // Names the edit in a failure message, as the rows share the same expectations.
        SCOPED_TRACE(c.from + " -> " + c.to);
        std::string text = ktest::TestMedia::Edited(c.from, c.to);
        // Making the driver visible is not enough to fail the test, since its texts are complete.
        // This also cuts the configuration from the English description up to the German name. The
        // missing description is then reported twice, once for the driver as a dependency of PC
        // Suite and once for the driver itself. Both search texts must exist in the medium: substr
        // throws when the second is not found.
        if (c.from == "hidden=\"true\"")
            text = text.substr(0, text.find("<resourceText id=\"desc\" lang=\"en-uk\" text=\"Connects")) +
                   text.substr(text.find("<resourceText id=\"name\" lang=\"de\" text=\"Treiber\""));
        // The medium is built anew for each row, so edits do not add up.
        ktest::TestMedia media(text);
        CKConfigValidator validator;
        // Counts tests, not problems: the row with six missing documents still returns 1.
        EXPECT_EQ(validator.ValidateConfig(L"SetupConfig.xml"), int(c.failed.size()));
        EXPECT_EQ(validator.GetReport(), Report(c.failed));
        EXPECT_EQ(validator.GetProblems(), c.problems);
    }
}

// Guards the decoding of a file that does not declare its encoding: read in a single-byte code
// page, each of these letters would turn into two characters.
TEST(KConfigValidator, TextWithoutAMarkIsReadAsUtf8)
{
    // UTF-8 without a byte-order mark, as the demo medium and most editors write it.
    std::string text = ktest::TestMedia::Edited(
        "text=\"Anwendungen\"",
        "text=\"\xD8\xA7\xD9\x84\xD8\xAA\xD8\xB7\xD8\xA8\xD9\x8A\xD9\x82\xD8\xA7\xD8\xAA\"");
    // 19 is the length of the text being replaced, 10 characters up to the equals sign and 9 for
    // the quoted name. The added bytes C3 BC are one letter, U+00FC.
    text.replace(text.find("lang-name=\"Deutsch\""), 19, "lang-name=\"Deutsch \xC3\xBC\"");
    // With a mark at the start the test would pass without proving anything about unmarked text.
    ASSERT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
    ktest::TestMedia media(text);
    CKConfigValidator validator;
    EXPECT_EQ(validator.ValidateConfig(L"SetupConfig.xml"), 0);
    EXPECT_EQ(validator.GetConfig().GetLanguageName(L"de"), L"Deutsch \xFC");
    // Two bytes make one letter: D8 A7 gives 0x18 * 64 + 0x27 = 0x0627, the first one expected.
    // Index 0 is the category whose German text was replaced above.
    EXPECT_EQ(validator.GetConfig().GetCategoryTextAt(0, L"de"),
              L"\x0627\x0644\x062A\x0637\x0628\x064A\x0642\x0627\x062A");
}
