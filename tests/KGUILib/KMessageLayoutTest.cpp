/*
 * Checks the message box's layout helpers without opening a window: button results, line breaks,
 * word delimiters, fitting text to a width and splitting the growth. The fitting tests pass in
 * Width, which counts 10 pixels for a character, so a limit of 80 means eight characters whatever
 * fonts are installed. Texts without spaces are fitted, split again by Lines and LineStarts, and
 * the line starts are then compared with the positions where a break is allowed.
 */
#include "KMessageLayout.h"
#include <algorithm>
#include <gtest/gtest.h>

using namespace KMessageLayout;

TEST(KMessageLayout, ButtonTable)
{
    struct Case
    {
        unsigned type;
        std::array<int, 3> abc;
    };
    // Slots without a button hold 0, so types 7 and 13 give no button at all. 0x34 & 0xF is 4,
    // which is why the last row repeats the results of type 4.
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
    // Of the results tested here only 12 is translated, to 15; 1, 8, 10 and 11 end the dialog with
    // their own value.
    EXPECT_EQ(EndResultOfButton(12), 15);
    EXPECT_EQ(EndResultOfButton(9), 0) << "help keeps the dialog open";
    EXPECT_TRUE(IsHelpResult(9));
    // -1 keeps values that are no button apart from the 0 of help. 0 and 13 lie just outside the
    // range 1 to 12.
    EXPECT_EQ(EndResultOfButton(0), -1);
    EXPECT_EQ(EndResultOfButton(13), -1);
}

TEST(KMessageLayout, LineBreaksBecomeCrLf)
{
    EXPECT_EQ(NormaliseLineBreaks(L"a\r\nb\rc\nd"), L"a\r\nb\r\nc\r\nd");
    // The input reads as LF, CR, CRLF, LF: four breaks, so four pairs come out. If the CR and LF
    // of the pair were taken one by one there would be five.
    EXPECT_EQ(NormaliseLineBreaks(L"\n\r\r\n\n"), L"\r\n\r\n\r\n\r\n");
    EXPECT_EQ(NormaliseLineBreaks(L"plain"), L"plain");
}

TEST(KMessageLayout, DelimiterSetHas37Characters)
{
    int count = 0;
    // The scan ends before 0x3000, so the count says nothing about ideographic punctuation such as
    // U+3002.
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

// An underscore is no delimiter, so aaaa_bbbb_cccc is one word of 14 characters. Its first seven
// are aaaa_bb, of which aa and the last b stay before the dots.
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
    // Five characters fit, abcde, and only the last of them stays. With seven, two leading ones
    // stay as well: the fitting length less five in both cases.
    EXPECT_EQ(FitWords(L"abcdefgh", 50, Width), L"e...");
}

TEST(KMessageLayout, TextThatFitsIsUnchanged)
{
    const std::wstring text = L"  Hello, world!\r\n(\"ok\") ";
    // The limit holds for each word, not for the line: Hello and world are exactly 50 pixels wide
    // and stay, though the whole text is much wider.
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
    // 21 has no even half: integer division gives 10 and 10, so the dialog grows one pixel less
    // than the text.
    EXPECT_EQ(odd.dialogTop + odd.dialogBottom, 20);
    const Growth none = ComputeGrowth(10, 20);
    // The text needs less than it has; the difference of -10 counts as no growth, so nothing
    // shrinks.
    EXPECT_EQ(none.text, 0);
    EXPECT_EQ(none.dialogTop, 0);
}

namespace
{
// A sentence from its words, with the positions where one word ends and the next begins.
struct Sentence
{
    const char* name;
    std::vector<std::wstring> words;

    std::wstring Text() const
    {
        std::wstring text;
        for (const std::wstring& word : words)
            text += word;
        return text;
    }
    // Running sums of the word lengths: the first Thai words have 5, 8 and 11 characters and give
    // 5, 13 and 24. The last entry is the length of the whole text, so it is not a valid index
    // into it.
    std::vector<size_t> Boundaries() const
    {
        std::vector<size_t> at;
        size_t position = 0;
        for (const std::wstring& word : words)
            at.push_back(position += word.size());
        return at;
    }
};

const Sentence kChinese{"Chinese",
                        {L"\u5b89\u88c5", L"\u7a0b\u5e8f", L"\u9700\u8981", L"\u91cd\u65b0", L"\u542f\u52a8",
                         L"\u8ba1\u7b97\u673a\u3002", L"\u662f\u5426", L"\u7acb\u5373", L"\u91cd\u65b0",
                         L"\u542f\u52a8\uff1f"}};
const Sentence kJapanese{"Japanese",
                         {L"\u30a4\u30f3\u30b9\u30c8\u30fc\u30eb", L"\u3092", L"\u5b8c\u4e86",
                          L"\u3059\u308b", L"\u306b\u306f\u3001",
                          L"\u30b3\u30f3\u30d4\u30e5\u30fc\u30bf\u30fc", L"\u3092", L"\u518d\u8d77\u52d5",
                          L"\u3057\u3066", L"\u304f\u3060\u3055\u3044\u3002"}};
// "Please restart the computer to complete the installation", word by word.
const Sentence kThai{"Thai",
                     {L"\u0e01\u0e23\u0e38\u0e13\u0e32", L"\u0e23\u0e35\u0e2a\u0e15\u0e32\u0e23\u0e4c\u0e17",
                      L"\u0e04\u0e2d\u0e21\u0e1e\u0e34\u0e27\u0e40\u0e15\u0e2d\u0e23\u0e4c",
                      L"\u0e40\u0e1e\u0e37\u0e48\u0e2d", L"\u0e43\u0e2b\u0e49", L"\u0e01\u0e32\u0e23",
                      L"\u0e15\u0e34\u0e14\u0e15\u0e31\u0e49\u0e07", L"\u0e40\u0e2a\u0e23\u0e47\u0e08",
                      L"\u0e2a\u0e21\u0e1a\u0e39\u0e23\u0e13\u0e4c"}};

// Splits at CRLF pairs and drops them. The list starts with one empty line, so an empty text gives
// one line, and a pair at the end gives an empty last line.
std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines(1);
    for (size_t i = 0; i < text.size(); ++i)
    {
        // compare shortens the length at the end of the text, so the last character is compared
        // alone and nothing is read past it.
        if (text.compare(i, 2, L"\r\n") == 0)
        {
            lines.emplace_back();
            ++i;
        }
        else
            lines.back().push_back(text[i]);
    }
    return lines;
}

// Where each line after the first starts in the unbroken text.
std::vector<size_t> LineStarts(const std::vector<std::wstring>& lines)
{
    std::vector<size_t> starts;
    size_t position = 0;
    // The last line is left out because its end is the end of the text, not a start. Lines of 8, 7
    // and 5 characters give 8 and 15.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        starts.push_back(position += lines[i].size());
    return starts;
}
} // namespace

TEST(KMessageLayout, TextsWithoutSpacesBreakWhereTheirScriptAllows)
{
    for (const Sentence* s : {&kChinese, &kJapanese, &kThai})
    {
        SCOPED_TRACE(s->name);
        const std::wstring text = s->Text();
        const std::vector<uint8_t> allowed = CKLineBreaks::Find(text);
        const std::wstring fitted = FitWords(text, 80, Width);
        const std::vector<std::wstring> lines = Lines(fitted);
        // The shortest text, the Chinese one, has 22 characters; at eight a line it needs at least
        // three lines.
        EXPECT_GE(lines.size(), 3u);
        std::wstring joined;
        for (const std::wstring& line : lines)
        {
            EXPECT_LE(Width(line), 80);
            EXPECT_FALSE(line.empty());
            joined += line;
        }
        EXPECT_EQ(joined, text) << "no character is lost or added";
        // Dots would mean that the text was cut like one long word instead of being broken into
        // lines.
        EXPECT_EQ(fitted.find(L"..."), std::wstring::npos);
        for (size_t start : LineStarts(lines))
        {
            EXPECT_NE(allowed[start], CKLineBreaks::None)
                << "a line starts where the platform allows none: " << start;
        }
    }
    // No line of Chinese or Japanese starts with a full stop, comma or question mark.
    for (const Sentence* s : {&kChinese, &kJapanese})
    {
        for (const std::wstring& line : Lines(FitWords(s->Text(), 30, Width)))
        {
            EXPECT_EQ(std::wstring(L"\u3002\u3001\uff1f").find(line[0]), std::wstring::npos) << s->name;
        }
    }
}

TEST(KMessageLayout, PlatformBreaksThaiOnlyBetweenWords)
{
    // Where the platform knows Thai words it breaks between them only; where it does not (Wine's
    // usp10 gives no break inside Thai text) the last resort keeps combining marks and leading vowels
    // with their letters.
    const std::wstring text = kThai.Text();
    const std::vector<size_t> words = kThai.Boundaries();
    const std::vector<uint8_t> breaks = CKLineBreaks::Find(text);
    // The loop below indexes breaks by text position, so a list of another size must stop the test
    // here.
    ASSERT_EQ(breaks.size(), text.size());
    for (size_t i = 1; i < text.size(); ++i)
    {
        if (breaks[i] == CKLineBreaks::Line)
        {
            EXPECT_NE(std::find(words.begin(), words.end(), i), words.end()) << i;
        }
        if (breaks[i] == CKLineBreaks::LastResort)
        {
            const wchar_t c = text[i], before = text[i - 1];
            EXPECT_FALSE(c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E)) << i;
            EXPECT_FALSE(before >= 0x0E40 && before <= 0x0E44) << i;
        }
    }
}

TEST(KMessageLayout, ThaiWithWordBreaksIsNeverBrokenInsideAWord)
{
    // The platform's word breaks (as Windows gives them) are the only places a Thai line ends.
    const std::wstring text = kThai.Text();
    const std::vector<size_t> words = kThai.Boundaries();
    // The boundaries count from the start of the sentence, so this is right only while the whole
    // text is passed as one word. The size check leaves out the last boundary, which would be
    // written past the end.
    const auto wordBreaks = [&](const std::wstring& word) {
        std::vector<uint8_t> breaks(word.size(), CKLineBreaks::None);
        for (size_t at : words)
            if (at < word.size())
                breaks[at] = CKLineBreaks::Line;
        return breaks;
    };
    // These limits are 11, 15 and 20 characters. The longest word has 11, so each word fits whole
    // even at the narrowest.
    for (int width : {110, 150, 200})
    {
        SCOPED_TRACE(width);
        const std::vector<std::wstring> lines = Lines(FitWords(text, width, Width, wordBreaks));
        EXPECT_GE(lines.size(), 2u);
        std::wstring joined;
        for (const std::wstring& line : lines)
        {
            EXPECT_LE(Width(line), width);
            joined += line;
        }
        EXPECT_EQ(joined, text);
        for (size_t start : LineStarts(lines))
        {
            EXPECT_NE(std::find(words.begin(), words.end(), start), words.end()) << start;
        }
    }
    // A word longer than the line is still cut as a long path is; the words around it stay whole.
    const std::vector<std::wstring> lines = Lines(FitWords(text, 50, Width, wordBreaks));
    // Five characters fit the first word exactly. The second has eight, so it is cut and brings
    // the dots to the next line.
    EXPECT_EQ(lines[0], kThai.words[0]);
    EXPECT_NE(lines[1].find(L"..."), std::wstring::npos);
}
