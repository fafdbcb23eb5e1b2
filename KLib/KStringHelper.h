#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <windows.h> // ExpandEnvironmentStrings is a macro there: include it everywhere alike

// Stateless text helpers: code pages, numbers, hexadecimal, tokens and line ends.
class CKStringHelper
{
public:
    // count 0 means up to the first zero byte.
    static std::wstring MultiByteToString(const char* bytes, size_t count, unsigned codePage);
    // bytes receives exactly the converted bytes, no terminator.
    static void StringToMultiByte(const std::wstring& text, std::string& bytes, unsigned codePage);
    static std::wstring IntToString(int number);
    static std::wstring IntToHexString(int number);
    static uint32_t HexStringToInt(const std::wstring& text);
    static std::wstring BytesToHexString(const void* bytes, size_t count);
    static std::vector<std::wstring> TokenizeString(const std::wstring& text, const std::wstring& delimiters);
    static std::wstring UnTokenizeString(const std::vector<std::wstring>& items,
                                         const std::wstring& separator);
    static int FindString(const std::vector<std::wstring>& items, const std::wstring& text);
    static std::wstring ConvertNewlinesTo(const std::wstring& text, const std::wstring& lineEnd);
    static std::wstring ExpandEnvironmentStrings(const std::wstring& text);

    // Compares with A-Z folded only (ids, attribute values, options), independent of the locale.
    static bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
    // Splits at every occurrence of separator; an empty text gives one empty item.
    static std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& separator);
    // Replaces every occurrence of pattern, left to right; returns how many were replaced.
    static size_t ReplaceAll(std::wstring& text, const std::wstring& pattern, const std::wstring& replacement);
    // As the 32-bit program sees them: "%ProgramFiles%" and "%CommonProgramFiles%" name the x86 folders
    // where the system has them.
    static std::wstring ExpandEnvironmentStringsAs32Bit(const std::wstring& text);
};
