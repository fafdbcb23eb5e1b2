#pragma once
#include <cstddef>
#include <string>
#include <windows.h>

// Locale identifiers and the language codes used throughout the setup configuration, the help-file
// language codes, and the process-wide current language.

struct KLanguageCodeEntry
{
    LANGID id;
    const wchar_t* code;
};

struct KHelpLanguageEntry
{
    const wchar_t* code;
    const wchar_t* helpCode;
};

// Table order matters: the primary-language fallback takes the last entry of a primary language.
extern const KLanguageCodeEntry LanguageCodeTable[49];
extern const KHelpLanguageEntry HelpLanguageTable[36];

// The code of the first entry with the identifier; empty when none.
std::wstring LanguageIdToCode(LANGID id);
// The identifier of the first entry whose code matches without regard to case; 0 when none.
LANGID LanguageCodeToId(const std::wstring& code);
// The identifier itself when the table has it, else the last entry sharing its primary language
// (low 10 bits), else 0. A full locale identifier is taken whole: its sort bits (16-19) select no
// other language, and a value with bits above them is no locale identifier at all (0).
LANGID NormalizeLanguageId(LCID id);
// The help-file language code ("en-uk" -> "eng"); empty when none.
std::wstring GetHelpLanguageCode(const std::wstring& code);

// The process's current language, initially 2057.
LANGID GetCurrentLanguageId();
void SetCurrentLanguageId(LANGID id);
// The code of the current language identifier; empty when the table has none.
std::wstring GetCurrentLanguageCode();
