/*
 * Wraps, escapes and edits text. Both Replace overloads report a missing pattern as a non-fatal
 * failure and return the text unchanged, so the calling test runs on.
 */
#include "KTestText.h"
#include "KFormat.h"
#include <gtest/gtest.h>

namespace ktest
{
std::wstring Quote(const std::wstring& argument)
{
    // The argument is wrapped as it stands, so it must contain no quote itself.
    return L"\"" + argument + L"\"";
}

std::wstring XmlQuote(const std::wstring& text)
{
    std::wstring out;
    // One pass over the input, so the ampersands brought in by replacements are not escaped again.
    for (wchar_t c : text)
        out += c == L'&'   ? L"&amp;"
               : c == L'"' ? L"&quot;"
               : c == L'<' ? L"&lt;"
               : c == L'>' ? L"&gt;"
                           : std::wstring(1, c);
    return out;
}

std::wstring Replace(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    const size_t at = text.find(from);
    if (at == std::wstring::npos)
        ADD_FAILURE() << "no " << KWideToUtf8(from) << " to replace";
    else
        text.replace(at, from.size(), to);
    return text;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at == std::string::npos)
        ADD_FAILURE() << "no " << from << " to replace";
    else
        text.replace(at, from.size(), to);
    return text;
}
} // namespace ktest
