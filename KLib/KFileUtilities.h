#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <windows.h>
#include <shtypes.h>

class CKBuf;

// Text encodings of a file (plain integers in every signature).
enum KTextEncoding : int
{
    KENC_AS_FILE = 0, // only when appending: take it from the file's mark
    KENC_ANSI = 1,
    KENC_UTF16LE = 2,
    KENC_UTF16BE = 3,
    KENC_UTF8 = 4,
    // Only when reading: text without a mark is UTF-8 when it is valid UTF-8, otherwise ANSI.
    KENC_UTF8_ELSE_ANSI = 5,
};

// Selector of GetFileTime.
enum KFileTimeKind : int
{
    KFT_CREATION = 0,
    KFT_LAST_ACCESS = 1,
    KFT_LAST_WRITE = 2,
};

// Stateless helpers for path text, whole text files, directories and file properties.
// Absolute paths go to the platform in their long-path form ("\\?\..."), so deep trees work.
class CKFileUtilities
{
public:
    // Path text; no file-system access.
    static std::wstring GetFilenameFromPath(const std::wstring& path);
    static std::wstring GetPathFromFilename(const std::wstring& path);
    static std::wstring GetFilenameWithoutExtension(const std::wstring& path);
    static std::wstring GetFileExtension(const std::wstring& path);
    static std::wstring EnsurePathSeparatorAtEnd(const std::wstring& path,
                                                 const std::wstring& separator = L"\\");
    static std::wstring ConcatPathname(const std::wstring& first, const std::wstring& second);
    static std::wstring SetPathSeparator(const std::wstring& path, wchar_t separator);
    static void GetStartEndSeparators(const std::wstring& path, std::wstring& start, std::wstring& end);
    static bool IsRelativePath(const std::wstring& path);
    static std::wstring MakeAbsolutePath(const std::wstring& base, const std::wstring& path);
    static std::wstring GetUnicodePath(const std::wstring& path);
    static std::wstring RemoveUnicodePath(const std::wstring& path);
    static std::wstring FormatFileSize(uint64_t size, bool rightToLeft = false);

    // File system.
    static std::wstring GetCurrentDirectoryW();
    static std::wstring GetTempDirectory();
    static std::wstring SHGetFolder(int folderId, HWND owner = nullptr);
    static std::wstring SHGetPathFromItemListAndDisposeIt(LPITEMIDLIST itemList);
    static std::wstring GetShortFilePath(const std::wstring& path);
    static std::wstring GetLongFilePath(const std::wstring& path);
    static bool FileExists(const std::wstring& path);
    static void CheckFileExists(const std::wstring& path);
    static bool IsDirectory(const std::wstring& path);
    static uint64_t GetFileSize(const std::wstring& path);
    // An OLE date (days since 30 December 1899), local time when local is true.
    static double GetFileTime(const std::wstring& path, int which, bool local);
    static void SetFileReadonly(const std::wstring& path, bool readOnly);
    static void DeleteFileW(const std::wstring& path, bool clearReadOnly = false);
    static void MoveFileW(const std::wstring& source, const std::wstring& destination, bool failIfExists);
    static void BuildDirectory(const std::wstring& path);
    static bool DeleteDirectory(const std::wstring& path);

    // Whole text files and their encodings.
    static std::wstring ReadTextFile(const std::wstring& path, int defaultEncoding = KENC_ANSI);
    static void WriteTextFile(const std::wstring& path, const std::wstring& text, bool append, int encoding);
    // Replaces the file as a whole or not at all: the text goes to a new file in the same folder,
    // is flushed to the disk and then renamed over the old one. A crash or a full disk leaves the
    // old file as it was (and at worst a stray "~new" file beside it).
    static void ReplaceTextFile(const std::wstring& path, const std::wstring& text, int encoding);
    static std::wstring FileContentToString(const void* bytes, size_t count, int defaultEncoding);
    static std::wstring FileContentToString(CKBuf& buffer, int defaultEncoding);
    // Appends the encoded text (and its mark when asked) to bytes.
    static void StringToFileContent(const std::wstring& text, std::vector<uint8_t>& bytes, int encoding,
                                    bool writeMark);
};
