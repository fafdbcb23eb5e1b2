#include "KMessageLayout.h"
#include <gtest/gtest.h>

using namespace KMessageLayout;

TEST(KMessageLayout, ButtonTable)
{
    struct Case
    {
        unsigned type;
        std::array<int, 3> abc;
    };
    const Case cases[] = {
        {0, {1, 0, 0}},    {1, {2, 1, 0}},    {2, {5, 4, 3}}, {3, {2, 7, 6}},  {4, {7, 6, 0}},
        {5, {2, 4, 0}},    {6, {11, 4, 2}},   {7, {0, 0, 0}}, {13, {0, 0, 0}}, {14, {2, 0, 0}},
        {15, {12, 11, 0}}, {0x34, {7, 6, 0}}, // only the low four bits count
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ButtonResults(c.type), c.abc);
    }
}

TEST(KMessageLayout, ButtonResultEndsTheDialog)
{
    EXPECT_EQ(EndResultOfButton(1), 1);
    EXPECT_EQ(EndResultOfButton(8), 8);
    EXPECT_EQ(EndResultOfButton(10), 10);
    EXPECT_EQ(EndResultOfButton(11), 11);
    EXPECT_EQ(EndResultOfButton(12), 15);
    EXPECT_EQ(EndResultOfButton(9), 0) << "help keeps the dialog open";
    EXPECT_TRUE(IsHelpResult(9));
    EXPECT_EQ(EndResultOfButton(0), -1);
    EXPECT_EQ(EndResultOfButton(13), -1);
}

TEST(KMessageLayout, LineBreaksBecomeCrLf)
{
    EXPECT_EQ(NormaliseLineBreaks(L"a\r\nb\rc\nd"), L"a\r\nb\r\nc\r\nd");
    EXPECT_EQ(NormaliseLineBreaks(L"\n\r\r\n\n"), L"\r\n\r\n\r\n\r\n");
    EXPECT_EQ(NormaliseLineBreaks(L"plain"), L"plain");
}

TEST(KMessageLayout, DelimiterSetHas37Characters)
{
    int count = 0;
    for (wchar_t c = 0; c < 0x3000; ++c)
        count += IsWordDelimiter(c) ? 1 : 0;
    EXPECT_EQ(count, 37);
    EXPECT_TRUE(IsWordDelimiter(L'\u00A3'));
    EXPECT_TRUE(IsWordDelimiter(L'\u00AC'));
    EXPECT_FALSE(IsWordDelimiter(L'_'));
}

namespace
{
// Every character 10 pixels wide.
int Width(const std::wstring& s)
{
    return int(s.size()) * 10;
}
} // namespace

TEST(KMessageLayout, LongWordIsCutToTheWidth)
{
    // 70 pixels fit seven characters: the first two and the last of them stay.
    EXPECT_EQ(FitWords(L"abcdefghijklmnop", 70, Width), L"abg...");
    // Delimiters and short words stay; only the long word changes, in place.
    EXPECT_EQ(FitWords(L"Copy C:\\aaaa_bbbb_cccc\\x.txt now", 70, Width), L"Copy C:\\aab...\\x.txt now");
}

TEST(KMessageLayout, FittedWordOfFourOrFewerLeavesOnlyDots)
{
    EXPECT_EQ(FitWords(L"abcdefgh", 40, Width), L"...");
    EXPECT_EQ(FitWords(L"abcdefgh", 50, Width), L"e...");
}

TEST(KMessageLayout, TextThatFitsIsUnchanged)
{
    const std::wstring text = L"  Hello, world!\r\n(\"ok\") ";
    EXPECT_EQ(FitWords(text, 50, Width), text);
}

TEST(KMessageLayout, GrowthIsSplitInIntegerHalves)
{
    const Growth even = ComputeGrowth(60, 20);
    EXPECT_EQ(even.text, 40);
    EXPECT_EQ(even.dialogTop, 20);
    EXPECT_EQ(even.dialogBottom, 20);
    const Growth odd = ComputeGrowth(41, 20);
    EXPECT_EQ(odd.text, 21);
    EXPECT_EQ(odd.dialogTop + odd.dialogBottom, 20);
    const Growth none = ComputeGrowth(10, 20);
    EXPECT_EQ(none.text, 0);
    EXPECT_EQ(none.dialogTop, 0);
}
