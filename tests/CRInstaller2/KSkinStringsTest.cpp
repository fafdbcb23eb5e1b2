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
    EXPECT_FALSE(skin.GetString(L"ids-only-german").has_value());
    EXPECT_EQ(skin.GetText(L"ids-only-german"), L"");
    EXPECT_FALSE(skin.GetString(L"ids-missing").has_value());
    EXPECT_FALSE(skin.GetString(L"ids-no-text").has_value());
}

TEST(KSkinStrings, MissingOrBrokenSkinRaises)
{
    ktest::TempDir dir;
    CKSkinStrings skin;
    EXPECT_THROW(skin.Load(dir.Path()), CKException); // no file
    for (const char* text : {"this is not xml", "<skin><colors/></skin>", ""})
    {
        ktest::WriteBytes(dir / L"SkinningConfig.xml", text);
        EXPECT_THROW(skin.Load(dir.Path()), CKException) << text;
        EXPECT_FALSE(skin.IsLoaded());
    }
}
