#include "KLineBreaks.h"
#include "KMethodGuard.h"
#include <windows.h>
#include <usp10.h>

namespace
{
// Thai and Lao vowels written before their consonant belong to the syllable after them.
bool IsLeadingVowel(wchar_t c)
{
    return (c >= 0x0E40 && c <= 0x0E44) || (c >= 0x0EC0 && c <= 0x0EC4);
}
} // namespace

std::vector<uint8_t> CKLineBreaks::Find(const std::wstring& text)
{
    KMETHOD_BEGIN(L"CKLineBreaks::Find")
    const int length = int(text.size());
    std::vector<uint8_t> breaks(text.size(), None);
    if (length < 2)
        return breaks;
    std::vector<SCRIPT_ITEM> items(text.size() + 1);
    int count = 0;
    if (FAILED(
            ::ScriptItemize(text.c_str(), length, int(items.size()), nullptr, nullptr, items.data(), &count)))
        return breaks;
    const SCRIPT_PROPERTIES** properties = nullptr;
    int scripts = 0;
    ::ScriptGetProperties(&properties, &scripts);
    std::vector<WORD> types(text.size(), 0);
    ::GetStringTypeW(CT_CTYPE3, text.c_str(), length, types.data());

    // Inside an item its script's own rules decide (a dictionary for Thai); where two items meet,
    // the rules over the whole text, which see the characters on both sides.
    std::vector<SCRIPT_LOGATTR> whole(text.size()), own(text.size());
    if (FAILED(::ScriptBreak(text.c_str(), length, &items[0].a, whole.data())))
        whole.assign(text.size(), SCRIPT_LOGATTR{});
    for (int i = 0; i < count; ++i)
    {
        const int begin = items[size_t(i)].iCharPos, end = items[size_t(i) + 1].iCharPos;
        const SCRIPT_ANALYSIS& analysis = items[size_t(i)].a;
        if (end <= begin ||
            FAILED(::ScriptBreak(text.c_str() + begin, end - begin, &analysis, &own[size_t(begin)])))
            continue;
        const bool dictionary =
            properties && analysis.eScript < scripts && properties[analysis.eScript]->fNeedsWordBreaking;
        for (int k = begin; k < end; ++k)
        {
            const size_t at = size_t(k);
            const bool line = k == begin ? whole[at].fSoftBreak : own[at].fSoftBreak;
            if (k > 0 && line)
                breaks[at] = Line;
            else if (k > begin && dictionary && own[at].fCharStop && !(types[at] & C3_NONSPACING) &&
                     !IsLeadingVowel(text[at - 1]))
                breaks[at] = LastResort;
        }
    }
    return breaks;
    KMETHOD_END
}
