/*
 * Classifies blanks, folds ASCII case and trims strings by fixed rules that do not depend on the
 * locale.
 */
#pragma once
#include <string>

// Character rules shared by the XML reader and path queries.
namespace KXmlText
{
inline bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}
// An empty string counts as blank.
inline bool IsBlank(const std::wstring& s)
{
    for (wchar_t c : s)
        if (!IsBlank(c))
            return false;
    return true;
}
// Folds only A-Z.
inline wchar_t FoldCase(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }
inline bool EqualsNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}
inline std::wstring Trim(const std::wstring& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    // Stopping at b matters for an all-blank string: b has already reached e, so the result is
    // empty.
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}
} // namespace KXmlText
