/*
 * Converts, splits, joins and searches text, each call working only on its arguments and, for
 * expansion, the process environment. Conversions that go through the platform call it twice: once
 * for the size, once to fill a buffer of that size. When the filling call fails, the error code is
 * raised with the code page or text that caused it. The parsers are lenient instead: they stop at
 * or skip what they cannot use and return what they have.
 */
#include "KStringHelper.h"
#include "KFormat.h"
#include "KMethodGuard.h"
#include "KXmlText.h"
#include <cstring>

// The length is passed explicitly, so no terminator ends up in the result and zero bytes inside
// the range are converted like others. A failed size query gives an empty text; a failed
// conversion raises.
std::wstring CKStringHelper::MultiByteToString(const char* bytes, size_t count, unsigned codePage)
{
    KMETHOD_BEGIN(L"CKStringHelper::MultiByteToString")
    if (!bytes)
        return std::wstring();
    // The bytes must then be zero-terminated. A caller with an empty, unterminated buffer must not
    // pass its length of 0, or strlen reads past it.
    if (count == 0)
        count = strlen(bytes);
    if (count == 0)
        return std::wstring();
    int n = MultiByteToWideChar(codePage, 0, bytes, int(count), nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring out(size_t(n), L'\0');
    if (MultiByteToWideChar(codePage, 0, bytes, int(count), &out[0], n) <= 0)
    {
        DWORD err = GetLastError();
        throw K_SYSTEM_ERROR_CODE(err).AddInfo(L"CodePage", int64_t(codePage), false);
    }
    return out;
    KMETHOD_END
}

// Characters that the code page lacks are replaced without an error, as the call does not ask to
// be told. On failure bytes is left empty, never half filled.
void CKStringHelper::StringToMultiByte(const std::wstring& text, std::string& bytes, unsigned codePage)
{
    KMETHOD_BEGIN(L"CKStringHelper::StringToMultiByte")
    bytes.clear();
    if (text.empty())
        return;
    int n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (n > 0)
    {
        bytes.resize(size_t(n));
        n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), &bytes[0], n, nullptr, nullptr);
    }
    // Catches a failure of either call, since n holds the result of the last one made.
    if (n <= 0)
    {
        DWORD err = GetLastError();
        bytes.clear();
        throw K_SYSTEM_ERROR_CODE(err).AddInfo(L"CodePage", int64_t(codePage), false);
    }
    KMETHOD_END
}

std::wstring CKStringHelper::IntToString(int number)
{
    KMETHOD_BEGIN(L"CKStringHelper::IntToString")
    return KFormat(L"%d", number);
    KMETHOD_END
}

// Gives lower-case digits without prefix or padding: 10 becomes "a", and -1 becomes "ffffffff".
std::wstring CKStringHelper::IntToHexString(int number)
{
    KMETHOD_BEGIN(L"CKStringHelper::IntToHexString")
    return KFormat(L"%x", number);
    KMETHOD_END
}

// Reads digits up to the first character that is not hexadecimal, and gives 0 when there are none.
// "0x1F" is lowered to "0x1f", cut to "1f" and read as 1 * 16 + 15 = 31; "12g4" gives 18.
uint32_t CKStringHelper::HexStringToInt(const std::wstring& text)
{
    KMETHOD_BEGIN(L"CKStringHelper::HexStringToInt")
    std::wstring t;
    for (wchar_t c : text)
        t += (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c;
    if (t.compare(0, 2, L"0x") == 0)
        t.erase(0, 2);
    // Eight digits fill the 32 bits, so the shift below never loses one; of a longer text only the
    // first eight count.
    t = t.substr(0, 8);
    uint32_t value = 0;
    for (wchar_t c : t)
    {
        int digit = (c >= L'0' && c <= L'9') ? c - L'0' : (c >= L'a' && c <= L'f') ? c - L'a' + 10 : -1;
        if (digit < 0)
            break;
        value = (value << 4) | uint32_t(digit);
    }
    return value;
    KMETHOD_END
}

// Two digits for each byte, high half first: 0xAF gives "af". A null pointer gives an empty text
// whatever the count.
std::wstring CKStringHelper::BytesToHexString(const void* bytes, size_t count)
{
    KMETHOD_BEGIN(L"CKStringHelper::BytesToHexString")
    static const wchar_t digits[] = L"0123456789abcdef";
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    std::wstring out;
    out.reserve(count * 2);
    for (size_t i = 0; p && i < count; ++i)
    {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 0xF];
    }
    return out;
    KMETHOD_END
}

// Each character of delimiters separates on its own, and runs of them count as one, so no item is
// empty: "a;;b," with ";," gives "a" and "b". Use Split when empty fields matter.
std::vector<std::wstring> CKStringHelper::TokenizeString(const std::wstring& text,
                                                         const std::wstring& delimiters)
{
    KMETHOD_BEGIN(L"CKStringHelper::TokenizeString")
    if (delimiters.empty())
        throw K_ERROR(KE_INVALID_PARAMETER).AddInfo(L"Text", text);
    std::vector<std::wstring> items;
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t start = text.find_first_not_of(delimiters, pos);
        if (start == std::wstring::npos)
            break;
        size_t end = text.find_first_of(delimiters, start);
        if (end == std::wstring::npos)
            end = text.size();
        items.push_back(text.substr(start, end - start));
        pos = end;
    }
    return items;
    KMETHOD_END
}

std::wstring CKStringHelper::UnTokenizeString(const std::vector<std::wstring>& items,
                                              const std::wstring& separator)
{
    KMETHOD_BEGIN(L"CKStringHelper::UnTokenizeString")
    std::wstring out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? separator : std::wstring()) + items[i];
    return out;
    KMETHOD_END
}

// Index of the first exact, case-sensitive match, or -1.
int CKStringHelper::FindString(const std::vector<std::wstring>& items, const std::wstring& text)
{
    KMETHOD_BEGIN(L"CKStringHelper::FindString")
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text)
            return int(i);
    return -1;
    KMETHOD_END
}

// Treats "\r\n", a lone "\r" and a lone "\n" each as one line end, so mixed text comes out
// uniform.
std::wstring CKStringHelper::ConvertNewlinesTo(const std::wstring& text, const std::wstring& lineEnd)
{
    KMETHOD_BEGIN(L"CKStringHelper::ConvertNewlinesTo")
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        wchar_t c = text[i];
        if (c == L'\r')
        {
            // Skips the second half of the pair, which would otherwise add another line end.
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            out += lineEnd;
        }
        else if (c == L'\n')
            out += lineEnd;
        else
            out += c;
    }
    return out;
    KMETHOD_END
}

std::wstring CKStringHelper::ExpandEnvironmentStringsAs32Bit(const std::wstring& text)
{
    KMETHOD_BEGIN(L"CKStringHelper::ExpandEnvironmentStringsAs32Bit")
    std::wstring mapped = text;
    for (const wchar_t* name : {L"%ProgramFiles%", L"%CommonProgramFiles%"})
    {
        const std::wstring from = name;
        // "%ProgramFiles%" becomes "%ProgramFiles(x86)%"; the check below strips the percent signs
        // to get the bare variable name.
        const std::wstring to = from.substr(0, from.size() - 1) + L"(x86)%";
        if (::GetEnvironmentVariableW(to.substr(1, to.size() - 2).c_str(), nullptr, 0) == 0)
            continue; // a 32-bit system: the names mean the one folder there is
        for (size_t at = 0; at + from.size() <= mapped.size();)
        {
            // Ignores case, as environment variable names do.
            if (_wcsnicmp(mapped.c_str() + at, from.c_str(), from.size()) == 0)
            {
                mapped.replace(at, from.size(), to);
                // Continues behind the inserted name, so its closing percent sign is not taken as
                // the start of another.
                at += to.size();
            }
            else
                ++at;
        }
    }
    return ExpandEnvironmentStrings(mapped);
    KMETHOD_END
}

std::wstring CKStringHelper::ExpandEnvironmentStrings(const std::wstring& text)
{
    KMETHOD_BEGIN(L"CKStringHelper::ExpandEnvironmentStrings")
    DWORD n = ::ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (n == 0)
    {
        DWORD err = GetLastError();
        throw K_SYSTEM_ERROR_CODE(err).AddInfo(L"Text", text);
    }
    // Refuses an expansion longer than 32768 characters, terminator included.
    if (n > 32768)
        throw K_SYSTEM_ERROR_CODE(ERROR_INSUFFICIENT_BUFFER).AddInfo(L"Text", text);
    std::wstring buf(n, L'\0');
    n = ::ExpandEnvironmentStringsW(text.c_str(), &buf[0], DWORD(buf.size()));
    // A variable may have grown between the two calls. The result is then the larger size needed,
    // and the last error says nothing about it, so the code is given explicitly.
    if (n == 0 || n > buf.size())
    {
        DWORD err = n == 0 ? GetLastError() : DWORD(ERROR_INSUFFICIENT_BUFFER);
        throw K_SYSTEM_ERROR_CODE(err).AddInfo(L"Text", text);
    }
    // The platform's count includes the terminator: "abc" returns 4 and is cut to 3.
    buf.resize(n - 1);
    return buf;
    KMETHOD_END
}

bool CKStringHelper::EqualsNoCase(const std::wstring& a, const std::wstring& b)
{
    return KXmlText::EqualsNoCase(a, b);
}

// Keeps empty items, so n separators give n + 1 items: "a,,b" gives "a", "" and "b". An empty
// separator gives the whole text as one item.
std::vector<std::wstring> CKStringHelper::Split(const std::wstring& text, const std::wstring& separator)
{
    KMETHOD_BEGIN(L"CKStringHelper::Split")
    std::vector<std::wstring> items;
    if (separator.empty())
    {
        items.push_back(text);
        return items;
    }
    size_t pos = 0;
    for (size_t hit; (hit = text.find(separator, pos)) != std::wstring::npos; pos = hit + separator.size())
        items.push_back(text.substr(pos, hit - pos));
    items.push_back(text.substr(pos));
    return items;
    KMETHOD_END
}

// An empty pattern is refused first because it would match at every position without end.
size_t CKStringHelper::ReplaceAll(std::wstring& text, const std::wstring& pattern, const std::wstring& replacement)
{
    KMETHOD_BEGIN(L"CKStringHelper::ReplaceAll")
    if (pattern.empty())
        return 0;
    size_t count = 0;
    // The search resumes after the inserted text, so a replacement containing the pattern is not
    // replaced again: "a" to "aa" turns "aba" into "aabaa" and returns 2.
    for (size_t pos = 0; (pos = text.find(pattern, pos)) != std::wstring::npos; pos += replacement.size(), ++count)
        text.replace(pos, pattern.size(), replacement);
    return count;
    KMETHOD_END
}
