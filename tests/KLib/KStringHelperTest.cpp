/*
 * Pins down the string helper's conversions, tokenizing, newline handling, code pages, environment
 * expansion and replacing with literal inputs and expected results. The tests share no state, so
 * they can run in any order. Many cases sit on edges such as empty text, embedded zeros, repeated
 * delimiters and an unusable code page.
 */
#include "KTestErrors.h"
#include "KStringHelper.h"

using S = CKStringHelper;

TEST(KStringHelper, HexTexts)
{
    const uint8_t bytes[] = {0x0A, 0xFF, 0x00, 0x7B};
    EXPECT_EQ(S::BytesToHexString(bytes, 2), L"0aff");
    EXPECT_EQ(S::BytesToHexString(bytes, 4), L"0aff007b");
    EXPECT_EQ(S::BytesToHexString(bytes, 0), L"");
    EXPECT_EQ(S::IntToHexString(255), L"ff");
    // A negative number is shown as its 32-bit two's complement pattern, hence eight digits.
    EXPECT_EQ(S::IntToHexString(-1), L"ffffffff");
    EXPECT_EQ(S::IntToString(-42), L"-42");

    // Parsing skips an optional 0x, reads at most eight digits and stops at the first other
    // character. So 123456789 loses its 9, and the two leading zeros of 0x0012345678 use up two of
    // the eight places.
    struct Case
    {
        const wchar_t* text;
        uint32_t value;
    } cases[] = {
        {L"", 0},
        {L"0X1F", 31},
        {L"123456789", 0x12345678},
        {L"12g4", 0x12},
        {L"0x", 0},
        {L"FfFfFfFf", 0xFFFFFFFF},
        {L"g", 0},
        {L"0x0012345678", 0x00123456},
        {L" 1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S::HexStringToInt(c.text), c.value) << c.text;
}

TEST(KStringHelper, Tokens)
{
    using V = std::vector<std::wstring>;
    // Every character of the second argument is a delimiter by itself, and empty tokens are
    // dropped.
    EXPECT_EQ(S::TokenizeString(L";a;;b;", L";"), (V{L"a", L"b"}));
    EXPECT_EQ(S::TokenizeString(L"a b,c", L" ,"), (V{L"a", L"b", L"c"}));
    EXPECT_EQ(S::TokenizeString(L"", L";"), V{});
    EXPECT_EQ(S::TokenizeString(L";;;", L";"), V{});
    EXPECT_EQ(S::TokenizeString(L"abc", L";"), V{L"abc"});
    EXPECT_EQ(ktest::Raised([] { S::TokenizeString(L"a", L""); }).GetLastErrorCode(), KE_INVALID_PARAMETER);

    // Joining keeps empty elements, so tokenizing a;;b again would give two elements, not three.
    EXPECT_EQ(S::UnTokenizeString({L"a", L"", L"b"}, L";"), L"a;;b");
    EXPECT_EQ(S::UnTokenizeString({}, L";"), L"");
    EXPECT_EQ(S::FindString({L"A", L"a", L"a"}, L"a"), 1);
    EXPECT_EQ(S::FindString({L"A"}, L"a"), -1);
}

TEST(KStringHelper, Newlines)
{
    EXPECT_EQ(S::ConvertNewlinesTo(L"one\r\ntwo\rthree\nfour", L"\r\n"), L"one\r\ntwo\r\nthree\r\nfour");
    // Only \r\n counts as one break; \n\r is two, which gives four breaks here.
    EXPECT_EQ(S::ConvertNewlinesTo(L"a\r\r\nb\n\r", L"\n"), L"a\n\nb\n\n");
    EXPECT_EQ(S::ConvertNewlinesTo(L"a\r\nb", L""), L"ab");
}

TEST(KStringHelper, CodePages)
{
    EXPECT_EQ(S::MultiByteToString("\xC3\xA9t\xC3\xA9", 0, CP_UTF8), L"\xE9t\xE9");
    // Length 0 means up to the terminating zero; an explicit 7 carries the embedded zero along.
    EXPECT_EQ(S::MultiByteToString("abc\0def", 0, CP_UTF8), L"abc");
    EXPECT_EQ(S::MultiByteToString("abc\0def", 7, CP_UTF8), std::wstring(L"abc\0def", 7));
    EXPECT_EQ(S::MultiByteToString("", 0, CP_UTF8), L"");
    // Filled beforehand to show that the conversion replaces the old content.
    std::string bytes = "junk";
    S::StringToMultiByte(L"\x20AC"
                         L"1",
                         bytes, CP_UTF8);
    EXPECT_EQ(bytes, "\xE2\x82\xAC"
                     "1");
    S::StringToMultiByte(L"", bytes, CP_UTF8);
    EXPECT_EQ(bytes, "");
    EXPECT_TRUE(ktest::Raised([&] { S::StringToMultiByte(L"x", bytes, 12345); }).HasFacility(7));
}

TEST(KStringHelper, Environment)
{
    SetEnvironmentVariableW(L"KTEST_VAR", L"value");
    EXPECT_EQ(S::ExpandEnvironmentStrings(L"<%KTEST_VAR%>%KTEST_UNSET_VAR%"), L"<value>%KTEST_UNSET_VAR%");
    EXPECT_EQ(S::ExpandEnvironmentStrings(L""), L"");
}

TEST(KStringHelper, CompareSplitReplace)
{
    EXPECT_TRUE(S::EqualsNoCase(L"TRUE", L"true"));
    EXPECT_FALSE(S::EqualsNoCase(L"\xC9T\xC9", L"\xE9t\xE9")); // only A-Z fold: no locale rules
    EXPECT_FALSE(S::EqualsNoCase(L"ab", L"abc"));
    using V = std::vector<std::wstring>;
    // Unlike TokenizeString, the separator is matched as a whole and empty parts are kept.
    EXPECT_EQ(S::Split(L"a::b::", L"::"), (V{L"a", L"b", L""}));
    EXPECT_EQ(S::Split(L"", L","), (V{L""}));
    EXPECT_EQ(S::Split(L"a,b", L""), (V{L"a,b"}));
    std::wstring text = L"[PATH] and [PATH]x";
    EXPECT_EQ(S::ReplaceAll(text, L"[PATH]", L"[PATH][PATH]"), 2u); // no re-scan of the replacement
    EXPECT_EQ(text, L"[PATH][PATH] and [PATH][PATH]x");
    EXPECT_EQ(S::ReplaceAll(text, L"", L"y"), 0u);
}
