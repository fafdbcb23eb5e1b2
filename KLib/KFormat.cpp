/*
 * Formats printf-style arguments and converts between wide and 8-bit text in two passes, one to
 * measure and one to fill. A null format, empty input or a failed measurement gives an empty
 * string, not an exception.
 */
#include "KFormat.h"
#include <cstdio>
#include <vector>
#include <windows.h>

std::wstring KFormatV(const wchar_t* format, va_list args)
{
    if (!format)
        return std::wstring();
    va_list probe;
    // Measuring uses up the list, so it runs on a copy.
    va_copy(probe, args);
    int n = _vscwprintf(format, probe);
    va_end(probe);
    if (n <= 0)
        return std::wstring();
    // One more for the terminator: "%d" with 120 gives n = 3 and four elements.
    std::vector<wchar_t> buf(size_t(n) + 1);
    _vsnwprintf(buf.data(), buf.size(), format, args);
    return std::wstring(buf.data(), size_t(n));
}

std::wstring KFormat(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring s = KFormatV(format, args);
    va_end(args);
    return s;
}

namespace
{
std::wstring ToWide(UINT cp, const std::string& text)
{
    if (text.empty())
        return std::wstring();
    // The explicit length keeps embedded zeros and leaves the terminator out of n.
    int n = MultiByteToWideChar(cp, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(cp, 0, text.data(), int(text.size()), &out[0], n);
    return out;
}
} // namespace

std::wstring KAnsiToWide(const std::string& text) { return ToWide(CP_ACP, text); }
std::wstring KUtf8ToWide(const std::string& text) { return ToWide(CP_UTF8, text); }

std::string KWideToUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}
