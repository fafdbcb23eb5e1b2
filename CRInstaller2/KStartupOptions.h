#pragma once
#include <cstdint>
#include <string>

enum InstallMode : int
{
    Install = 0,
    Uninstall = 1,
    Unspecified = 2,
};

// The start-up settings taken from the command line.
struct StartupOptions
{
    InstallMode installMode = Unspecified;
    bool quiet = false;
    // The update server given with "/url"; empty when none.
    std::wstring urlOverride;
    // A locale identifier given as a number; 0 when none.
    uint32_t requestedLanguage = 0;
    // A language code given instead; resolved by the start-up sequence.
    std::wstring requestedLanguageCode;
    bool showUsage = false;
};
