#pragma once
#include <cstdarg>
#include <string>

// printf-style wide formatting with the platform's rules: %s takes a wide string.
std::wstring KFormat(const wchar_t* format, ...);
std::wstring KFormatV(const wchar_t* format, va_list args);

// Narrow text at the system's edges: ANSI code page and UTF-8.
std::wstring KAnsiToWide(const std::string& text);
std::wstring KUtf8ToWide(const std::string& text);
std::string KWideToUtf8(const std::wstring& text);
