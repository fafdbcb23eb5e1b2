/*
 * Works out the message box's buttons, results, line breaks and height by plain calculation. The
 * functions keep no changing state and draw nothing; text widths come from the measure function
 * that the caller passes in. FitWords splits the text at delimiters and hands a word that is too
 * wide to BreakWord, which asks LongestPiece for an allowed break and falls back to CutWord.
 * ComputeGrowth turns the measured height into the dialog's growth.
 */
#include "KMessageLayout.h"
#include "KMethodGuard.h"
#include <vector>

namespace KMessageLayout
{
// Type 3 gives A the 2, B the 7 and C the 6, which reads Yes, No, Cancel from left to right. A
// type without a case gives three zeros.
std::array<int, 3> ButtonResults(unsigned type)
{
    KMETHOD_BEGIN(L"KMessageLayout::ButtonResults")
    switch (type & 0xF)
    {
    case 0:
        return {1, 0, 0};
    case 1:
        return {2, 1, 0};
    case 2:
        return {5, 4, 3};
    case 3:
        return {2, 7, 6};
    case 4:
        return {7, 6, 0};
    case 5:
        return {2, 4, 0};
    case 6:
        return {11, 4, 2};
    case 14:
        return {2, 0, 0};
    case 15:
        return {12, 11, 0};
    default:
        return {0, 0, 0};
    }
    KMETHOD_END
}

// Only 12 is translated, to 15; 1 to 8, 10 and 11 come back unchanged. Code 0, a button left out,
// gives -1.
int EndResultOfButton(int result)
{
    if (result == 12)
        return 15;
    if ((result >= 1 && result <= 8) || result == 10 || result == 11)
        return result;
    if (result == 9)
        return 0;
    return -1;
}

bool IsHelpResult(int result)
{
    return result == 9;
}

std::wstring NormaliseLineBreaks(const std::wstring& text)
{
    KMETHOD_BEGIN(L"KMessageLayout::NormaliseLineBreaks")
    std::wstring out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const wchar_t c = text[i];
        if (c == L'\r')
        {
            out += L"\r\n";
            // Skipping the LF of a pair keeps it one break: a CR LF b LF c ends up with two
            // breaks, not three.
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        }
        else if (c == L'\n')
            out += L"\r\n";
        else
            out.push_back(c);
    }
    return out;
    KMETHOD_END
}

// Backslash, colon and full stop are delimiters, so a path is measured part by part:
// C:\Temp\log.txt gives the words C, Temp, log and txt.
bool IsWordDelimiter(wchar_t c)
{
    static const wchar_t delimiters[] = L"\\\r\n\t\" !\u00A3$%^&*()+=-{}@~:;'#[],./?<>|\u00AC`";
    for (const wchar_t* p = delimiters; *p; ++p)
    {
        if (*p == c)
            return true;
    }
    return false;
}

namespace
{
// A word too wide for any line: shortened until it fits, then the four characters before its last one
// give way to "...".
std::wstring CutWord(std::wstring word, int maxWidth, const std::function<int(const std::wstring&)>& measure)
{
    while (!word.empty() && measure(word) > maxWidth)
        word.pop_back();
    // The length test also protects the subtraction in the other branch, which would wrap around
    // below five characters. The nine characters abcdefghi become abcdi..., while four or fewer
    // leave only the dots.
    if (word.size() <= 4)
        word.clear();
    else
        word.erase(word.size() - 5, 4);
    return word + L"...";
}

// The end of the longest piece from start that fits and ends where a kind of break allows; 0 if none.
size_t LongestPiece(const std::wstring& word, const std::vector<uint8_t>& breaks, size_t start, int maxWidth,
                    const std::function<int(const std::wstring&)>& measure, bool lastResort)
{
    size_t best = 0;
    for (size_t end = start + 1; end < word.size(); ++end)
    {
        const bool allowed =
            breaks[end] == CKLineBreaks::Line || (lastResort && breaks[end] != CKLineBreaks::None);
        if (!allowed)
            continue;
        // Longer pieces are taken to be at least as wide, so the search stops at the first one
        // that does not fit.
        if (measure(word.substr(start, end - start)) > maxWidth)
            break;
        best = end;
    }
    return best;
}

// A word wider than a line, on as many lines as it needs, broken where its script allows.
std::wstring BreakWord(const std::wstring& word, int maxWidth,
                       const std::function<int(const std::wstring&)>& measure, const BreakFinder& findBreaks)
{
    std::vector<uint8_t> breaks = findBreaks(word);
    // A shorter answer is padded, so each index within the word can be read.
    breaks.resize(word.size(), CKLineBreaks::None);
    std::wstring out;
    size_t start = 0;
    while (start < word.size())
    {
        if (start > 0)
            out += L"\r\n";
        if (measure(word.substr(start)) <= maxWidth)
        {
            out += word.substr(start);
            break;
        }
        // Line breaks proper are preferred; the other kinds count only when none of those fits.
        size_t end = LongestPiece(word, breaks, start, maxWidth, measure, false);
        if (end == 0)
            end = LongestPiece(word, breaks, start, maxWidth, measure, true);
        if (end != 0)
        {
            out += word.substr(start, end - start);
            start = end;
            continue;
        }
        // Nothing up to the next break fits: that part is cut, as a long path is.
        end = start + 1;
        // The part holds at least one character, so start advances and the loop ends.
        while (end < word.size() && breaks[end] == CKLineBreaks::None)
            ++end;
        out += CutWord(word.substr(start, end - start), maxWidth, measure);
        start = end;
    }
    return out;
}
} // namespace

std::wstring FitWords(const std::wstring& text, int maxWidth,
                      const std::function<int(const std::wstring&)>& measure, const BreakFinder& findBreaks)
{
    KMETHOD_BEGIN(L"KMessageLayout::FitWords")
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        if (IsWordDelimiter(text[i]))
        {
            out.push_back(text[i++]);
            continue;
        }
        size_t end = i;
        while (end < text.size() && !IsWordDelimiter(text[end]))
            ++end;
        const std::wstring word = text.substr(i, end - i);
        out += measure(word) > maxWidth ? BreakWord(word, maxWidth, measure, findBreaks) : word;
        i = end;
    }
    return out;
    KMETHOD_END
}

// A text 40 high in a control 60 high gives zeros: the dialog grows but does not shrink.
Growth ComputeGrowth(int measuredHeight, int controlHeight)
{
    Growth g;
    const int growth = measuredHeight - controlHeight;
    if (growth <= 0)
        return g;
    g.text = growth;
    g.dialogTop = growth / 2;
    g.dialogBottom = growth / 2;
    return g;
}
} // namespace KMessageLayout
