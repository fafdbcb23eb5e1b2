#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

// Which of the languages on offer the user gets: the requested one, the user's own, or a relative.
class CKLanguageChoice
{
public:
    // The platform's answers; tests put their own in.
    struct Platform
    {
        std::function<LANGID()> userUILanguage;
        std::function<LCID()> userLocale;
        std::function<bool(LCID)> isLocaleInstalled;
        // "ProductLanguage" of the launcher; nothing when the value is absent.
        std::function<std::optional<DWORD>()> productLanguage;
    };
    static Platform SystemPlatform();

    static const wchar_t* const LauncherKey; // "HKEY_LOCAL_MACHINE\Software\Valdor\CRLauncher"

    explicit CKLanguageChoice(Platform platform = SystemPlatform());

    // One code out of candidates; "en-uk" for an empty list, empty when nothing fits. A requested
    // identifier of 0 is taken from the registry when allowed.
    std::wstring ChooseLanguage(const std::vector<std::wstring>& candidates, uint32_t requested,
                                bool registryAllowed) const;

    // The user's interface language with the sort order of the user's locale.
    uint32_t GetCombinedId() const;

private:
    Platform m_platform;
};
