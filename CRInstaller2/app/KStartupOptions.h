#pragma once
#include <cstdint>
#include <string>
#include "KInstallMode.h"

// The start-up settings taken from the command line.
struct StartupOptions
{
    InstallMode installMode = InstallMode::Unspecified;
    bool quiet = false;
    // The update server given with "/url"; empty when none.
    std::wstring urlOverride;
    // A locale identifier given as a number; 0 when none.
    uint32_t requestedLanguage = 0;
    // A language code given instead; resolved by the start-up sequence.
    std::wstring requestedLanguageCode;
    bool showUsage = false;
    // The first argument the grammar does not know; logged by an unattended run, which ends then.
    std::wstring invalidArgument;
    // "/norestart": the computer is never restarted; a needed restart is still told by the exit code.
    bool noRestart = false;
    // "/log FILE": the run's log goes to this file at information level; empty when not given.
    std::wstring logFile;
};
