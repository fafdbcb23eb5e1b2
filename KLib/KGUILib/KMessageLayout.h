#pragma once
#include "KLineBreaks.h"
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The parts of the message dialog that are plain rules: which buttons a button type shows, what a
// pressed button returns, how long words are cut to the text's width and how a taller text grows
// the dialog.
namespace KMessageLayout
{
// Result codes of the buttons A (right), B (middle), C (left) for a button type (low four bits);
// 0 leaves a button out.
std::array<int, 3> ButtonResults(unsigned type);

// What pressing a button with this result does: the dialog's result, 0 to stay open and show the
// help, -1 when the result is no button's (the command id decides then).
int EndResultOfButton(int result);
bool IsHelpResult(int result);

// Every line break (CR LF, CR, LF) as CR LF.
std::wstring NormaliseLineBreaks(const std::wstring& text);

bool IsWordDelimiter(wchar_t c);

// Where a line may start inside a word (CKLineBreaks::Find's answer).
using BreakFinder = std::function<std::vector<uint8_t>(const std::wstring&)>;

// Words wider than maxWidth (single-line width from measure) go on several lines (CR LF between the
// pieces) where their script allows a break (ideographs, Thai words); a part with no break that fits
// is cut to fit, then loses the four characters before its last one and gets "...". Delimiters and
// other words stay.
std::wstring FitWords(const std::wstring& text, int maxWidth,
                      const std::function<int(const std::wstring&)>& measure,
                      const BreakFinder& findBreaks = CKLineBreaks::Find);

// How a text that needs more room than its control grows the dialog.
struct Growth
{
    int text = 0;         // the control grows and the controls below it move down by this
    int dialogTop = 0;    // the dialog's top edge moves up by this
    int dialogBottom = 0; // and its bottom edge down by this
};
Growth ComputeGrowth(int measuredHeight, int controlHeight);
} // namespace KMessageLayout
