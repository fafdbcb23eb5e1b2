/*
 * Checks the lookup of a skin's texts by id and language, and what loading does with a missing or
 * unusable skin file. Load reads SkinningConfig.xml from a folder, SetLanguage then narrows the
 * lookup, and GetString and GetText answer the same question, the one with an empty optional and
 * the other with an empty string when nothing is found.
 */
#include "KException.h"
#include "KSkinStrings.h"
#include "KTestSupport.h"
#include <gtest/gtest.h>

TEST(KSkinStrings, LooksUpTextsInTheLanguageWithoutFallback)
{
    CKSkinStrings skin;
    EXPECT_FALSE(skin.GetString(L"ids-ok").has_value()); // nothing loaded
    skin.Load(KTEST_FIXTURE("fixtures"));
    ASSERT_TRUE(skin.IsLoaded());

    // No language: the first text of the id.
    EXPECT_EQ(skin.GetText(L"ids-app-name"), L"Cirrus Update Manager");
    EXPECT_EQ(skin.GetText(L"ids-only-german"), L"Nur Deutsch");

    skin.SetLanguage(L"DE");
    EXPECT_EQ(skin.GetText(L"ids-app-name"), L"Cirrus Aktualisierung");
    skin.SetLanguage(L"en-uk");
    // The id was found while no language was set. With one set, a text in another language no
    // longer counts.
    EXPECT_FALSE(skin.GetString(L"ids-only-german").has_value());
    EXPECT_EQ(skin.GetText(L"ids-only-german"), L"");
    EXPECT_FALSE(skin.GetString(L"ids-missing").has_value());
    EXPECT_FALSE(skin.GetString(L"ids-no-text").has_value());
}

TEST(KSkinStrings, AMissingSkinRaises)
{
    ktest::TempDir dir;
    CKSkinStrings skin;
    EXPECT_THROW(skin.Load(dir.Path()), CKException); // no file
}

// Not an early error: the runs that need no texts (/validate, /clear) go on.
TEST(KSkinStrings, ASkinWithoutAStringTableFindsNothing)
{
    ktest::TempDir dir;
    for (const char* text : {"<skin><colors/></skin>", "this is not xml", ""})
    {
        // The file exists in each round, which is what separates these cases from the missing skin
        // that raises. The contents are XML without the table, no XML at all and an empty file.
        ktest::WriteBytes(dir / L"SkinningConfig.xml", text);
        CKSkinStrings skin;
        EXPECT_NO_THROW(skin.Load(dir.Path())) << text;
        EXPECT_FALSE(skin.IsLoaded());
        EXPECT_FALSE(skin.GetString(L"ids-app-name").has_value());
        EXPECT_EQ(skin.GetText(L"ids-app-name"), L"");
    }
}
