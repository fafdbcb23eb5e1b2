/*
 * Translates Windows language identifiers to text codes and back, and text codes to help-file
 * codes, by scanning two constant tables from the top. A lookup that finds nothing returns an
 * empty string or 0 and does not throw for it. NormalizeLanguageId reduces a full locale to an
 * identifier that the table holds. The current language is one atomic variable shared by the whole
 * process; its setter stores the value unchecked, so a caller holding a raw locale normalizes it
 * first.
 */
#include "KLanguageCodes.h"
#include "KStringHelper.h"
#include "KMethodGuard.h"
#include <atomic>

// The size is repeated in the header's declaration and has to change with the rows. With fewer
// rows than the size, the remaining entries would be zeroed and carry null codes into the lookups.
const KLanguageCodeEntry LanguageCodeTable[49] = {
    {1025, L"ar"},    {3076, L"zh-hk"}, {2052, L"zh-cn"}, {1028, L"zh-tw"}, {1029, L"cs"},
    {1030, L"da"},    {1043, L"nl-nl"}, {2057, L"en-uk"}, {1033, L"en-us"}, {1035, L"fi"},
    {3084, L"fr-ca"}, {1036, L"fr-fr"}, {1031, L"de"},    {1032, L"el"},    {1037, L"iw"},
    {1038, L"hu"},    {1057, L"in"},    {1040, L"it"},    {1041, L"ja"},    {1086, L"ml"},
    {1044, L"no"},    {1045, L"pl"},    {1046, L"pt-br"}, {2070, L"pt-pt"}, {1048, L"ro"},
    {1049, L"ru"},    {1051, L"sk"},    {1060, L"sl"},    {2058, L"es-mx"}, {1034, L"es-es"},
    {1053, L"sv"},    {1124, L"tl"},    {1054, L"th"},    {1055, L"tr"},    {1066, L"vi"},
    {1081, L"hi"},    {1042, L"ko"},    {1062, L"lv"},    {1063, L"lt"},    {1061, L"et"},
    {1050, L"hr"},    {1058, L"uk"},    {3098, L"sr"},    {1026, L"bg"},    {1093, L"bn"},
    {1098, L"te"},    {1079, L"ka"},    {1065, L"fa"},    {1056, L"ur"},
};

// Covers fewer languages than the table above: "ko" and "uk", for example, have an identifier but
// no help code, so callers must expect an empty result.
const KHelpLanguageEntry HelpLanguageTable[36] = {
    {L"ar", L"ara"},       {L"zh-hk", L"chi-hk"}, {L"zh-cn", L"chi-sc"}, {L"zh-tw", L"chi-tc"},
    {L"cs", L"cze"},       {L"da", L"dan"},       {L"nl-nl", L"dut"},    {L"en-uk", L"eng"},
    {L"en-us", L"eng-us"}, {L"tl", L"tgl"},       {L"fi", L"fin"},       {L"fr-fr", L"fre"},
    {L"fr-ca", L"fre-ca"}, {L"de", L"ger"},       {L"el", L"gre"},       {L"iw", L"heb"},
    {L"hu", L"hun"},       {L"in", L"ind"},       {L"it", L"ita"},       {L"ja", L"jpn"},
    {L"ml", L"may"},       {L"no", L"nor"},       {L"pl", L"pol"},       {L"pt-br", L"por-br"},
    {L"pt-pt", L"por"},    {L"ro", L"rum"},       {L"ru", L"rus"},       {L"sk", L"slk"},
    {L"sl", L"slv"},       {L"es-mx", L"spa-co"}, {L"es-es", L"spa"},    {L"sv", L"swe"},
    {L"th", L"tha"},       {L"tr", L"tur"},       {L"vi", L"vie"},       {L"hi", L"hin"},
};

namespace
{
// Atomic, so that a thread reading while another stores gets the old or the new identifier without
// a lock.
std::atomic<LANGID> g_currentLanguage{2057};

bool SameCode(const std::wstring& a, const wchar_t* b)
{
    return CKStringHelper::EqualsNoCase(a, b);
}
} // namespace

std::wstring LanguageIdToCode(LANGID id)
{
    KMETHOD_BEGIN(L"LanguageIdToCode")
    for (const KLanguageCodeEntry& e : LanguageCodeTable)
        if (e.id == id)
            return e.code;
    return std::wstring();
    KMETHOD_END
}

LANGID LanguageCodeToId(const std::wstring& code)
{
    KMETHOD_BEGIN(L"LanguageCodeToId")
    for (const KLanguageCodeEntry& e : LanguageCodeTable)
        if (SameCode(code, e.code))
            return e.id;
    return 0;
    KMETHOD_END
}

LANGID NormalizeLanguageId(LCID lcid)
{
    KMETHOD_BEGIN(L"NormalizeLanguageId")
    if (lcid > 0xFFFFF)
        return 0;
    // Keeps the low 16 bits, so 0x10407 becomes 0x0407 (1031, "de"). The range check has to come
    // first, because this cut would hide any higher bits.
    const LANGID id = LANGIDFROMLCID(lcid);
    LANGID samePrimary = 0;
    // A primary-language match does not end the loop, since the exact identifier may still follow.
    // For 3081 (0x0C09) no entry is exact; 2057 and then 1033 share primary language 9, so the
    // result is 1033.
    for (const KLanguageCodeEntry& e : LanguageCodeTable)
    {
        if (e.id == id)
            return id;
        if (PRIMARYLANGID(e.id) == PRIMARYLANGID(id))
            samePrimary = e.id;
    }
    return samePrimary;
    KMETHOD_END
}

std::wstring GetHelpLanguageCode(const std::wstring& code)
{
    KMETHOD_BEGIN(L"GetHelpLanguageCode")
    for (const KHelpLanguageEntry& e : HelpLanguageTable)
        if (SameCode(code, e.code))
            return e.helpCode;
    return std::wstring();
    KMETHOD_END
}

LANGID GetCurrentLanguageId()
{
    KMETHOD_BEGIN(L"GetCurrentLanguageId")
    return g_currentLanguage.load();
    KMETHOD_END
}

void SetCurrentLanguageId(LANGID id)
{
    KMETHOD_BEGIN(L"SetCurrentLanguageId")
    g_currentLanguage.store(id);
    KMETHOD_END
}

std::wstring GetCurrentLanguageCode()
{
    KMETHOD_BEGIN(L"GetCurrentLanguageCode")
    return LanguageIdToCode(GetCurrentLanguageId());
    KMETHOD_END
}
