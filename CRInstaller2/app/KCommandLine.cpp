/*
 * Turns the raw command tail into start-up options and the kind of run to start. The tail is split
 * at blanks, and one index walks the tokens; a switch that takes a value moves that index on, so
 * the value is not read as a switch. Unknown tokens do not stop the parsing: the first is kept and
 * the usage flag is set. FindLogFile walks the same grammar ahead of Parse, so a change to which
 * switches take values or end the parsing has to be made in both.
 */
#include "KCommandLine.h"
#include "KMethodGuard.h"
#include "KUpdateServerURL.h"
#include "KXmlText.h"
#include <cwchar>
#include <cwctype>

const wchar_t* const CKCommandLine::UsageText =
    L"Usage:\n\n/uninstall\t\t\tUninstalls selected software\n/lang <lcid>\t\tSelects the specified "
    L"language\n"
    L"/validate [/s]\t\tChecks the XML file\n/url <URL>\t\tOverrides the update server setting\n"
    L"/clear\t\t\tRemoves settings and temporary files\n/q\t\t\tUnattended installation\n";

namespace
{
bool Is(const std::wstring& token, const wchar_t* name)
{
    return KXmlText::EqualsNoCase(token, name);
}

// Up to eight hexadecimal digits after an optional "0x"; reading stops at the first other character.
uint32_t ReadHex(std::wstring text)
{
    // Lower case first, so that one prefix test and one letter range cover both cases.
    for (wchar_t& c : text)
        c = wchar_t(std::towlower(c));
    if (text.compare(0, 2, L"0x") == 0)
        text.erase(0, 2);
    // Eight hexadecimal digits fill 32 bits, so the cut keeps the sum below from overflowing.
    // "0x0409" runs through 0, 4, 64 and 1033.
    text = text.substr(0, 8);
    uint32_t value = 0;
    for (wchar_t c : text)
    {
        if (c >= L'0' && c <= L'9')
            value = value * 16 + uint32_t(c - L'0');
        else if (c >= L'a' && c <= L'f')
            value = value * 16 + uint32_t(c - L'a' + 10);
        else
            break;
    }
    return value;
}

// A "/log" value may be a quoted path with blanks in it, as deployment tools write them: the
// tokens up to the one that ends the quote, joined by single blanks (runs of blanks are lost).
std::wstring ValueMaybeQuoted(const std::vector<std::wstring>& tokens, size_t& i)
{
    // The index is left on the last token used, and the caller's own increment then steps past it.
    // With no token left the value is empty.
    if (++i >= tokens.size())
        return std::wstring();
    std::wstring value = tokens[i];
    if (value.empty() || value[0] != L'"')
        return value;
    // A lone quote mark is both first and last character, so the size test stops it from closing
    // itself. The tokens "C:\My and Logs\a.txt" become C:\My Logs\a.txt once joined and stripped
    // of their quotes.
    while (value.size() < 2 || value.back() != L'"')
    {
        if (i + 1 >= tokens.size())
            return std::wstring(); // an unterminated quote names no file
        value += L' ' + tokens[++i];
    }
    return value.substr(1, value.size() - 2);
}

// Only the first offending argument is kept, since later ones may merely follow from it. Parsing
// continues, so a "/q" further on still takes effect.
void Invalid(const std::wstring& token, StartupOptions& options)
{
    options.showUsage = true;
    if (options.invalidArgument.empty())
        options.invalidArgument = token;
}
} // namespace

// Runs of blanks yield no empty tokens: "  /q   /clear " gives "/q" and "/clear". An empty or
// blank tail gives an empty list.
std::vector<std::wstring> CKCommandLine::Tokenize(const std::wstring& tail)
{
    KMETHOD_BEGIN(L"CKCommandLine::Tokenize")
    std::vector<std::wstring> tokens;
    size_t pos = 0;
    while (pos < tail.size())
    {
        size_t start = tail.find_first_not_of(L' ', pos);
        if (start == std::wstring::npos)
            break;
        size_t end = tail.find(L' ', start);
        if (end == std::wstring::npos)
            end = tail.size();
        tokens.push_back(tail.substr(start, end - start));
        pos = end;
    }
    return tokens;
    KMETHOD_END
}

// Exactly one of the two language fields is set for a value that is not empty or a hexadecimal
// zero: "0x0409" and "1033" both give the number 1033, while "de" goes to the code.
void CKCommandLine::ParseLanguage(const std::wstring& value, StartupOptions& options)
{
    KMETHOD_BEGIN(L"CKCommandLine::ParseLanguage")
    // A later "/lang" replaces an earlier one whichever form either had.
    options.requestedLanguage = 0;
    options.requestedLanguageCode.clear();
    if (value.find(L"0x") != std::wstring::npos)
    {
        options.requestedLanguage = ReadHex(value);
        return;
    }
    // The conversion gives 0 for text that does not start with a number, which is how a code is
    // told from an identifier.
    const long number = std::wcstol(value.c_str(), nullptr, 10);
    if (number != 0)
        options.requestedLanguage = uint32_t(number);
    else
        options.requestedLanguageCode = value;
    KMETHOD_END
}

std::wstring CKCommandLine::FindLogFile(const std::wstring& tail)
{
    KMETHOD_BEGIN(L"CKCommandLine::FindLogFile")
    const std::vector<std::wstring> tokens = Tokenize(tail);
    std::wstring file;
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        // What follows these is not parsed, and the values of these are never switches.
        if (Is(tokens[i], L"/validate") || Is(tokens[i], L"/clear"))
            break;
        // Skipping the value keeps "/lang /log" from being read as the start of a log switch, just
        // as Parse would treat it.
        if (Is(tokens[i], L"/lang") || Is(tokens[i], L"/url"))
            ++i;
        else if (Is(tokens[i], L"/log"))
            file = ValueMaybeQuoted(tokens, i);
    }
    return file;
    KMETHOD_END
}

CKCommandLine::Result CKCommandLine::Parse(const std::wstring& tail, StartupOptions& options)
{
    KMETHOD_BEGIN(L"CKCommandLine::Parse")
    Result result;
    const std::vector<std::wstring> tokens = Tokenize(tail);
    // Advances the caller's index even when no token follows; the loop then ends, and the switch
    // gets an empty value.
    auto valueAfter = [&](size_t& i) { return ++i < tokens.size() ? tokens[i] : std::wstring(); };
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        const std::wstring& token = tokens[i];
        if (Is(token, L"/uninstall"))
            options.installMode = InstallMode::Uninstall;
        else if (Is(token, L"/lang"))
            ParseLanguage(valueAfter(i), options);
        else if (Is(token, L"/url"))
        {
            // The converted address is stored before it is checked, so a rejected one stays in the
            // options as well as in the reported argument.
            options.urlOverride = ConvertUpdateServerURLIfNeeded(valueAfter(i));
            if (options.urlOverride.find(L"://") == std::wstring::npos)
                Invalid(token + L" " + options.urlOverride, options);
        }
        else if (Is(token, L"/validate"))
        {
            result.run = StartupRun::Validate;
            // The next token is taken as it stands, whatever it is, and nothing after it is looked
            // at. Options set by earlier switches remain.
            result.validateOption = i + 1 < tokens.size() ? tokens[i + 1] : std::wstring();
            return result;
        }
        else if (Is(token, L"/clear"))
        {
            result.run = StartupRun::Clear;
            return result;
        }
        else if (Is(token, L"/q"))
            options.quiet = true;
        else if (Is(token, L"/norestart"))
            options.noRestart = true;
        else if (Is(token, L"/log"))
        {
            options.logFile = ValueMaybeQuoted(tokens, i);
            if (options.logFile.empty())
                Invalid(token, options);
        }
        else
            Invalid(token, options);
    }
    return result;
    KMETHOD_END
}
