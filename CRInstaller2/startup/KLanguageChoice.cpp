/*
 * Picks one language code out of a list of candidates. Wanted identifiers are tried in order of
 * preference, each first as an exact code and then by its first two letters. If none fits, the
 * first candidate whose locale is installed wins. Answers about the system come through the
 * Platform functions.
 */
#include "KLanguageChoice.h"
#include "KLanguageCodes.h"
#include "KMethodGuard.h"
#include "KRegistry.h"
#include "KStringHelper.h"

const wchar_t* const CKLanguageChoice::LauncherKey = L"HKEY_LOCAL_MACHINE\\Software\\Valdor\\CRLauncher";

namespace
{
const LANGID kFilipino = 1124;

// "en-us" and "en-uk" match here; a code shorter than two characters matches nothing.
bool SameFirstTwo(const std::wstring& a, const std::wstring& b)
{
    return a.size() >= 2 && b.size() >= 2 && CKStringHelper::EqualsNoCase(a.substr(0, 2), b.substr(0, 2));
}
} // namespace

CKLanguageChoice::Platform CKLanguageChoice::SystemPlatform()
{
    Platform p;
    p.userUILanguage = [] { return ::GetUserDefaultUILanguage(); };
    p.userLocale = [] { return ::GetUserDefaultLCID(); };
    p.isLocaleInstalled = [](LCID id) { return ::IsValidLocale(id, LCID_INSTALLED) != FALSE; };
    p.productLanguage = []() -> std::optional<DWORD> {
        // Keeps an absent value apart from a stored 0, which the default of GetDWORDValue would
        // blur.
        if (!CKRegistry::Exists(LauncherKey, std::wstring(L"ProductLanguage")))
            return std::nullopt;
        return CKRegistry::GetDWORDValue(LauncherKey, L"ProductLanguage", 0);
    };
    return p;
}

CKLanguageChoice::CKLanguageChoice(Platform platform) : m_platform(std::move(platform)) {}

// Interface language 0x0409 with locale 0x20804 gives 0x20409: the mask keeps only bits 16 to 19
// of the locale.
uint32_t CKLanguageChoice::GetCombinedId() const
{
    KMETHOD_BEGIN(L"CKLanguageChoice::GetCombinedId")
    return uint32_t(m_platform.userUILanguage()) | (uint32_t(m_platform.userLocale()) & 0xF0000u);
    KMETHOD_END
}

std::wstring CKLanguageChoice::ChooseLanguage(const std::vector<std::wstring>& candidates, uint32_t requested,
                                              bool registryAllowed) const
{
    KMETHOD_BEGIN(L"CKLanguageChoice::ChooseLanguage")
    const uint32_t combined = GetCombinedId();
    const uint32_t userLocale = m_platform.userLocale();
    if (requested == 0 && registryAllowed)
    {
        const std::optional<DWORD> stored = m_platform.productLanguage();
        requested = stored ? *stored : combined;
    }
    if (candidates.empty())
        return L"en-uk";

    for (uint32_t id : {requested, combined, userLocale, uint32_t(2057)})
    {
        // The sort order (bits 16-19) says nothing about the language: a Chinese locale with stroke
        // order is still the Chinese of its language identifier.
        const std::wstring code = LanguageIdToCode(NormalizeLanguageId(LANGIDFROMLCID(id)));
        if (code.empty())
            continue;
        // All candidates are tried for an exact match first, so "en-uk" is not lost to an "en-us"
        // listed earlier.
        for (const std::wstring& c : candidates)
            if (CKStringHelper::EqualsNoCase(c, code))
                return c;
        for (const std::wstring& c : candidates)
            if (SameFirstTwo(c, code))
                return c;
    }

    for (const std::wstring& c : candidates)
    {
        const LANGID id = LanguageCodeToId(c);
        // kFilipino is accepted without asking whether its locale is installed.
        if (id != 0 && (id == kFilipino || m_platform.isLocaleInstalled(MAKELCID(id, SORT_DEFAULT))))
            return c;
    }
    return L"";
    KMETHOD_END
}
