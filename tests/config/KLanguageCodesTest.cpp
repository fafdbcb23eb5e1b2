#include "KFormat.h"
#include "KLanguageCodes.h"
#include <gtest/gtest.h>

TEST(LanguageCodes, IdentifierAndCodeLookups)
{
    struct Case
    {
        LANGID id;
        const wchar_t* code;
    } cases[] = {
        {1058, L"uk"},                                                    // Ukrainian, not English
        {2057, L"en-uk"}, {1033, L"en-us"}, {1025, L"ar"}, {1056, L"ur"}, // first and last entries
        {3098, L"sr"},    {2070, L"pt-pt"}, {1124, L"tl"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LanguageIdToCode(c.id), c.code) << c.id;
        EXPECT_EQ(LanguageCodeToId(c.code), c.id) << KWideToUtf8(c.code);
    }
    EXPECT_EQ(LanguageCodeToId(L"EN-UK"), 2057);
    EXPECT_EQ(LanguageCodeToId(L"Pt-Br"), 1046);
    EXPECT_EQ(LanguageCodeToId(L"en"), 0);
    EXPECT_EQ(LanguageCodeToId(L""), 0);
    EXPECT_EQ(LanguageIdToCode(1027), L""); // Catalan is not offered
    EXPECT_EQ(LanguageIdToCode(0), L"");
    EXPECT_EQ(sizeof(LanguageCodeTable) / sizeof(LanguageCodeTable[0]), 49u);
    EXPECT_EQ(sizeof(HelpLanguageTable) / sizeof(HelpLanguageTable[0]), 36u);
}

TEST(LanguageCodes, PrimaryLanguageNormalisation)
{
    struct Case
    {
        LCID id;
        LANGID expected;
    } cases[] = {
        {0x00020804, 2052}, // Chinese (PRC) with the stroke sort order: still Simplified Chinese
        {0x00010407, 1031}, // German with the phone-book sort order
        {0x00010C09, 1033}, // sort bits on a language outside the table: the primary language decides
        {0x01000409, 0},    // bits above the sort identifier: no locale identifier, not English
        {2058, 2058},       // in the table itself
        {1034, 1034},       //
        {0x2C0A, 1034},     // Spanish (Argentina): the later of the two Spanish entries
        {0x0C09, 1033},     // English (Australia): en-us comes after en-uk
        {0x0807, 1031},     // German (Switzerland)
        {0x1404, 1028},     // Chinese (Macao): zh-tw is the last Chinese entry
        {1027, 0},          // Catalan: no entry of that primary language
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeLanguageId(c.id), c.expected) << std::hex << c.id;
}

TEST(LanguageCodes, HelpLanguages)
{
    EXPECT_EQ(GetHelpLanguageCode(L"en-uk"), L"eng");
    EXPECT_EQ(GetHelpLanguageCode(L"ES-MX"), L"spa-co");
    EXPECT_EQ(GetHelpLanguageCode(L"tl"), L"tgl");
    EXPECT_EQ(GetHelpLanguageCode(L"hi"), L"hin");
    EXPECT_EQ(GetHelpLanguageCode(L"uk"), L""); // in the language table but without a help file
    EXPECT_EQ(GetHelpLanguageCode(L""), L"");
}

TEST(LanguageCodes, CurrentLanguage)
{
    EXPECT_EQ(GetCurrentLanguageId(), 2057);
    EXPECT_EQ(GetCurrentLanguageCode(), L"en-uk");
    SetCurrentLanguageId(1058);
    EXPECT_EQ(GetCurrentLanguageCode(), L"uk");
    SetCurrentLanguageId(1027);
    EXPECT_EQ(GetCurrentLanguageCode(), L"");
    SetCurrentLanguageId(2057);
}
