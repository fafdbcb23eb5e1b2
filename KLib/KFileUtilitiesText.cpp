// Whole text files of CKFileUtilities: reading with encoding detection, writing and appending.
#include "KBuf.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KMethodGuard.h"

namespace
{
// The length is compared first, so a file shorter than the mark is never read past its end: one
// byte FF is not the mark FF FE.
bool StartsWith(const uint8_t* p, size_t n, std::initializer_list<uint8_t> mark)
{
    if (n < mark.size())
        return false;
    size_t i = 0;
    for (uint8_t b : mark)
        if (p[i++] != b)
            return false;
    return true;
}

// Puts the units together byte by byte, so p needs no alignment. 41 00 gives U+0041 in
// little-endian order, and so does 00 41 in big-endian order. An odd last byte is dropped: 5 bytes
// give 2 characters. Surrogate pairs pass through as two units, as wchar_t has 16 bits on Windows.
std::wstring Utf16(const uint8_t* p, size_t n, bool bigEndian)
{
    std::wstring out(n / 2, L'\0');
    for (size_t i = 0; i < out.size(); ++i)
    {
        uint8_t a = p[2 * i], b = p[2 * i + 1];
        out[i] = bigEndian ? wchar_t((a << 8) | b) : wchar_t((b << 8) | a);
    }
    return out;
}

// Without a mark: text whose every second byte is zero is UTF-16 whatever the platform's guess.
bool ZeroesAt(const uint8_t* p, size_t n, size_t offset)
{
    // An odd length can't be whole UTF-16 units, so such a file never counts as UTF-16 by this
    // test.
    if (n < 2 || n % 2)
        return false;
    for (size_t i = offset; i < n; i += 2)
        if (p[i] != 0)
            return false;
    return true;
}

// Converts without an output buffer, just to see whether it works: MB_ERR_INVALID_CHARS makes a
// malformed sequence fail with 0. Empty input is answered beforehand because the platform rejects
// a length of zero. Pure ASCII is valid too.
bool IsValidUtf8(const uint8_t* p, size_t n)
{
    return n == 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(p),
                                         int(n), nullptr, 0) > 0;
}

// Returns an encoding or 0 for no verdict; 0 is free for that because KENC_AS_FILE is not a
// reading result. The platform's statistical guess comes first, the zero-byte pattern second.
int DetectUtf16(const uint8_t* p, size_t n)
{
    if (n >= 2)
    {
        // Goes in as the tests to run and comes back as the tests passed, so it must be set again
        // before the second call. For the reversed order the flags decide, not the return value.
        INT tests = IS_TEXT_UNICODE_UNICODE_MASK;
        if (IsTextUnicode(p, int(n), &tests))
            return KENC_UTF16LE;
        tests = IS_TEXT_UNICODE_REVERSE_MASK;
        IsTextUnicode(p, int(n), &tests);
        if (tests & IS_TEXT_UNICODE_REVERSE_MASK)
            return KENC_UTF16BE;
    }
    // "Hi" as 48 00 69 00 has zeros at the odd offsets only, so it is little-endian. Bytes that
    // are all zero match both patterns and stay undecided.
    if (ZeroesAt(p, n, 1) && !ZeroesAt(p, n, 0))
        return KENC_UTF16LE;
    if (ZeroesAt(p, n, 0) && !ZeroesAt(p, n, 1))
        return KENC_UTF16BE;
    return 0;
}
} // namespace

// A mark wins over everything, then comes the UTF-16 guess, and only then the caller's default:
// text that looks like UTF-16 is read so even when the caller asked for ANSI. Null or empty input
// gives an empty string.
std::wstring CKFileUtilities::FileContentToString(const void* bytes, size_t count, int defaultEncoding)
{
    KMETHOD_BEGIN(L"CKFileUtilities::FileContentToString")
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (!p || count == 0)
        return std::wstring();
    // The mark is skipped in all three cases, so it never shows up as a character of the text.
    if (StartsWith(p, count, {0xFF, 0xFE}))
        return Utf16(p + 2, count - 2, false);
    if (StartsWith(p, count, {0xFE, 0xFF}))
        return Utf16(p + 2, count - 2, true);
    if (StartsWith(p, count, {0xEF, 0xBB, 0xBF}))
        return KUtf8ToWide(std::string(reinterpret_cast<const char*>(p + 3), count - 3));
    int encoding = DetectUtf16(p, count);
    if (encoding == 0)
        encoding = defaultEncoding;
    // C3 A9 is valid UTF-8 and becomes U+00E9. A lone E9 is not, so the whole text is read in the
    // ANSI code page.
    if (encoding == KENC_UTF8_ELSE_ANSI)
        encoding = IsValidUtf8(p, count) ? KENC_UTF8 : KENC_ANSI;
    std::string narrow(reinterpret_cast<const char*>(p), count);
    switch (encoding)
    {
    case KENC_UTF16LE:
        return Utf16(p, count, false);
    case KENC_UTF16BE:
        return Utf16(p, count, true);
    case KENC_UTF8:
        return KUtf8ToWide(narrow);
    // Any other value lands here as well, KENC_AS_FILE included, and is read as ANSI instead of
    // being refused.
    default:
        return KAnsiToWide(narrow);
    }
    KMETHOD_END
}

// GetBuf is used only between Lock and Unlock, and both ways out unlock exactly once. An empty
// buffer returns before it is locked.
std::wstring CKFileUtilities::FileContentToString(CKBuf& buffer, int defaultEncoding)
{
    KMETHOD_BEGIN(L"CKFileUtilities::FileContentToString")
    uint64_t size = buffer.GetSize();
    if (size == 0)
        return std::wstring();
    buffer.Lock();
    try
    {
        std::wstring text = FileContentToString(buffer.GetBuf(), size_t(size), defaultEncoding);
        buffer.Unlock();
        return text;
    }
    catch (...)
    {
        buffer.Unlock();
        throw;
    }
    KMETHOD_END
}

// What bytes already holds is kept. An ANSI text has no mark, so writeMark has no effect there.
// KENC_AS_FILE and the reading-only KENC_UTF8_ELSE_ANSI name no concrete encoding and throw.
void CKFileUtilities::StringToFileContent(const std::wstring& text, std::vector<uint8_t>& bytes, int encoding,
                                          bool writeMark)
{
    KMETHOD_BEGIN(L"CKFileUtilities::StringToFileContent")
    switch (encoding)
    {
    case KENC_ANSI: {
        // Every converted byte: a double-byte code page gives more bytes than characters.
        int n = text.empty() ? 0
                             : WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0,
                                                   nullptr, nullptr);
        // Remembers where the new bytes start. With n at 0 there is no element at that index,
        // hence the check before its address is taken.
        size_t at = bytes.size();
        bytes.resize(at + size_t(n > 0 ? n : 0));
        if (n > 0)
            WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), reinterpret_cast<char*>(&bytes[at]),
                                n, nullptr, nullptr);
        break;
    }
    case KENC_UTF16LE:
    case KENC_UTF16BE: {
        bool big = encoding == KENC_UTF16BE;
        if (writeMark)
            bytes.insert(bytes.end(), {uint8_t(big ? 0xFE : 0xFF), uint8_t(big ? 0xFF : 0xFE)});
        bytes.reserve(bytes.size() + text.size() * 2);
        for (wchar_t c : text)
        {
            // U+20AC has the low byte AC and the high byte 20: little-endian writes AC 20,
            // big-endian 20 AC.
            uint8_t lo = uint8_t(c & 0xFF), hi = uint8_t((c >> 8) & 0xFF);
            bytes.push_back(big ? hi : lo);
            bytes.push_back(big ? lo : hi);
        }
        break;
    }
    case KENC_UTF8: {
        if (writeMark)
            bytes.insert(bytes.end(), {0xEF, 0xBB, 0xBF});
        std::string utf8 = KWideToUtf8(text);
        bytes.insert(bytes.end(), utf8.begin(), utf8.end());
        break;
    }
    default:
        throw K_ERROR(KE_INVALID_PARAMETER).AddInfo(L"Encoding", encoding, false);
    }
    KMETHOD_END
}

std::wstring CKFileUtilities::ReadTextFile(const std::wstring& path, int defaultEncoding)
{
    KMETHOD_BEGIN(L"CKFileUtilities::ReadTextFile")
    try
    {
        std::wstring sent = IsRelativePath(path) ? path : GetUnicodePath(path);
        // Shares for reading only, so the open fails while another process has the file open for
        // writing, and nobody can start writing during the read.
        KFileHandle file(CreateFileW(sent.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
        {
            DWORD err = GetLastError();
            throw K_SYSTEM_ERROR_CODE(err);
        }
        DWORD high = 0;
        DWORD size = ::GetFileSize(file.get(), &high);
        // INVALID_FILE_SIZE is also a possible low half of a real size, so only the last error
        // tells a failure from such a file.
        if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        {
            DWORD err = GetLastError();
            throw K_SYSTEM_ERROR_CODE(err);
        }
        if (high != 0)
            throw K_SYSTEM_ERROR_CODE(ERROR_FILE_TOO_LARGE);
        if (size == 0)
            return std::wstring();
        std::vector<uint8_t> bytes(size);
        DWORD total = 0;
        // A read may deliver less than asked for, so it goes on from where the last one stopped.
        // Only the total bytes really read are decoded.
        while (total < size)
        {
            DWORD got = 0;
            if (!ReadFile(file.get(), &bytes[total], size - total, &got, nullptr))
            {
                DWORD err = GetLastError();
                throw K_SYSTEM_ERROR_CODE(err);
            }
            if (got == 0)
                break; // the file shrank meanwhile
            total += got;
        }
        return FileContentToString(bytes.data(), total, defaultEncoding);
    }
    catch (CKException& e)
    {
        e.AddInfo(L"Filename", path);
        throw;
    }
    KMETHOD_END
}

void CKFileUtilities::WriteTextFile(const std::wstring& path, const std::wstring& text, bool append,
                                    int encoding)
{
    KMETHOD_BEGIN(L"CKFileUtilities::WriteTextFile")
    try
    {
        // A bare file name lives in the current directory, which exists.
        std::wstring dir = GetPathFromFilename(path);
        if (!dir.empty())
            BuildDirectory(dir);
        // Appending also needs read access, for the mark. OPEN_ALWAYS keeps existing content or
        // creates the file, CREATE_ALWAYS empties it.
        KFileHandle file(CreateFileW(
            GetUnicodePath(path).c_str(), append ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE,
            FILE_SHARE_READ, nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
        {
            DWORD err = GetLastError();
            throw K_SYSTEM_ERROR_CODE(err);
        }
        if (append)
        {
            LARGE_INTEGER size;
            if (!GetFileSizeEx(file.get(), &size))
            {
                DWORD err = GetLastError();
                throw K_SYSTEM_ERROR_CODE(err);
            }
            // Appending to an empty or new file is the same as writing it afresh, so it gets a
            // mark. With an explicit encoding the existing content isn't compared with it; the
            // caller must pick the matching one.
            if (size.QuadPart == 0)
                append = false;
            else if (encoding == KENC_AS_FILE && size.QuadPart > 2)
            {
                uint8_t mark[3] = {};
                DWORD got = 0;
                if (!ReadFile(file.get(), mark, 3, &got, nullptr))
                {
                    DWORD err = GetLastError();
                    throw K_SYSTEM_ERROR_CODE(err);
                }
                encoding = StartsWith(mark, got, {0xFF, 0xFE})         ? KENC_UTF16LE
                           : StartsWith(mark, got, {0xFE, 0xFF})       ? KENC_UTF16BE
                           : StartsWith(mark, got, {0xEF, 0xBB, 0xBF}) ? KENC_UTF8
                                                                       : KENC_ANSI;
            }
        }
        // Reading the mark has moved the position to byte 3; without this step the new text would
        // overwrite the old from there.
        LARGE_INTEGER zero = {};
        if (!SetFilePointerEx(file.get(), zero, nullptr, FILE_END))
        {
            DWORD err = GetLastError();
            throw K_SYSTEM_ERROR_CODE(err);
        }
        std::vector<uint8_t> bytes;
        // A mark belongs only at the very start, so it is left out when text is added to existing
        // content.
        StringToFileContent(text, bytes, encoding, !append);
        if (bytes.empty())
            return;
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) ||
            written != bytes.size())
        {
            DWORD err = GetLastError();
            throw K_SYSTEM_ERROR_CODE(err);
        }
    }
    catch (CKException& e)
    {
        e.AddInfo(L"Filename", path).AddInfo(L"Content", text);
        throw;
    }
    KMETHOD_END
}

void CKFileUtilities::ReplaceTextFile(const std::wstring& path, const std::wstring& text, int encoding)
{
    KMETHOD_BEGIN(L"CKFileUtilities::ReplaceTextFile")
    const std::wstring dir = GetPathFromFilename(path);
    if (!dir.empty())
        BuildDirectory(dir);
    const std::wstring temporary = path + L"~new";
    try
    {
        std::vector<uint8_t> bytes;
        // Encoding comes before any file is opened, so an unknown encoding throws while path is
        // still untouched.
        StringToFileContent(text, bytes, encoding, true);
        {
            // CREATE_ALWAYS takes over a file left behind by an earlier crash, and no sharing
            // keeps others out until it is complete.
            KFileHandle file(CreateFileW(GetUnicodePath(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file)
                throw K_SYSTEM_ERROR().AddInfo(L"Filename", temporary);
            DWORD written = 0;
            if (!bytes.empty() &&
                (!WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) ||
                 written != bytes.size()))
                throw K_SYSTEM_ERROR().AddInfo(L"Filename", temporary);
            // The data has to be on the disk before the rename. Otherwise a power loss could leave
            // the new name on a file with missing content.
            if (!FlushFileBuffers(file.get()))
                throw K_SYSTEM_ERROR().AddInfo(L"Filename", temporary);
        }
        // The block above has closed the handle by now; still open without sharing, it would make
        // the rename fail. Both names are in one folder, so no copy between volumes is needed.
        if (!MoveFileExW(GetUnicodePath(temporary).c_str(), GetUnicodePath(path).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw K_WIN32_ERROR(KE_MOVE_FILE).AddInfo(L"Filename", path);
    }
    catch (CKException&)
    {
        // What was half written is of no use to anybody.
        ::DeleteFileW(GetUnicodePath(temporary).c_str());
        // The result of the delete is ignored, as the file may never have been created; the caller
        // gets the first error.
        throw;
    }
    KMETHOD_END
}
