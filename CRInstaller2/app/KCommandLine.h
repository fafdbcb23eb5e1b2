#pragma once
#include "KStartupOptions.h"
#include <string>
#include <vector>

// Which run the command line asks for.
enum class StartupRun
{
    Interactive,
    Validate,
    Clear,
};

// The command-line grammar: switches (any case) processed left to right; "/validate" and
// "/clear" end the parsing.
class CKCommandLine
{
public:
    struct Result
    {
        StartupRun run = StartupRun::Interactive;
        // The token after "/validate" ("/s" silences the summary); empty when none.
        std::wstring validateOption;
    };

    // Splits at runs of U+0020 only; tabs and quotes are ordinary characters.
    static std::vector<std::wstring> Tokenize(const std::wstring& tail);
    // Fills options as it goes, so that what came before an error stays set.
    static Result Parse(const std::wstring& tail, StartupOptions& options);
    // The "/lang" value: a non-zero number becomes the requested language, anything else the code.
    static void ParseLanguage(const std::wstring& value, StartupOptions& options);
    // The value of "/log" as parsing would find it, without parsing anything else: the log is
    // redirected before the first line is written. Empty when there is none.
    static std::wstring FindLogFile(const std::wstring& tail);

    static const wchar_t* const UsageText;
};
