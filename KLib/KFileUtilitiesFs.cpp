// File-system side of CKFileUtilities: directories, existence, moves, times and special folders.
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KMethodGuard.h"
#include "KStringHelper.h"
#include "KTime.h"
#include <cerrno>
#include <cstring>
#include <io.h>
#include <memory>
#include <shlobj.h>
#include <sys/stat.h>

namespace
{
// Looks the name up in its folder instead of opening the file, so an entry that another process
// holds locked is still found. data is filled only on success.
bool FindEntry(const std::wstring& path, WIN32_FIND_DATAW& data)
{
    KFindHandle find(FindFirstFileW(path.c_str(), &data));
    return find.valid();
}
} // namespace

std::wstring CKFileUtilities::GetCurrentDirectoryW()
{
    KMETHOD_BEGIN(L"CKFileUtilities::GetCurrentDirectoryW")
    std::wstring buf(521, L'\0');
    // On success n is the length without the terminator; when the buffer is too small it is the
    // size needed with the terminator. So n >= buf.size() can only mean too small.
    DWORD n = ::GetCurrentDirectoryW(DWORD(buf.size()), &buf[0]);
    if (n >= buf.size()) // deeper than the usual buffer: ask again with the size needed
    {
        buf.resize(n);
        n = ::GetCurrentDirectoryW(DWORD(buf.size()), &buf[0]);
    }
    // Zero is a failure. A second n that still doesn't fit means that the current directory
    // changed to a longer one between the two calls.
    if (n == 0 || n >= buf.size())
    {
        // The code is fetched before the exception is built, since calls made while building it
        // may overwrite the thread's last error.
        DWORD err = GetLastError();
        throw K_SYSTEM_ERROR_CODE(err);
    }
    // Cuts the unused room: a 20-character path leaves a string of 20, not of 521 with zeros
    // behind it.
    buf.resize(n);
    return buf;
    KMETHOD_END
}

std::wstring CKFileUtilities::GetTempDirectory()
{
    KMETHOD_BEGIN(L"CKFileUtilities::GetTempDirectory")
    wchar_t buf[MAX_PATH + 2];
    DWORD n = ::GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH + 1)
    {
        DWORD err = GetLastError();
        throw K_SYSTEM_ERROR_CODE(err);
    }
    // Variables are expanded first because the long-path lookup works on names that exist on the
    // disk and would fail on a literal %NAME%. GetLongFilePath throws when the folder is missing,
    // and so does this method.
    std::wstring path = CKStringHelper::ExpandEnvironmentStrings(std::wstring(buf, n));
    return GetLongFilePath(EnsurePathSeparatorAtEnd(path, L"\\"));
    KMETHOD_END
}

std::wstring CKFileUtilities::SHGetFolder(int folderId, HWND owner)
{
    KMETHOD_BEGIN(L"CKFileUtilities::SHGetFolder")
    wchar_t buf[MAX_PATH + 1] = {};
    // The result is an HRESULT of its own, so GetLastError plays no part here. The buffer starts
    // zeroed: a success code that comes without a path gives an empty string.
    HRESULT hr = ::SHGetFolderPathW(owner, folderId, nullptr, SHGFP_TYPE_CURRENT, buf);
    if (FAILED(hr))
        throw K_ERROR_MSG(FormatSystemMessage(hr), hr);
    return buf;
    KMETHOD_END
}

// Takes over the list, which must come from the COM task allocator. It is freed on return and on a
// throw alike, so the caller must not use or free it afterwards. A null list, which
// SHBrowseForFolder gives on cancel, throws KE_SHGETPATH just as an item without a file-system
// path does.
std::wstring CKFileUtilities::SHGetPathFromItemListAndDisposeIt(LPITEMIDLIST itemList)
{
    KMETHOD_BEGIN(L"CKFileUtilities::SHGetPathFromItemListAndDisposeIt")
    std::unique_ptr<ITEMIDLIST, void (*)(ITEMIDLIST*)> owned(itemList, [](ITEMIDLIST* p) { CoTaskMemFree(p); });
    wchar_t buf[MAX_PATH + 1] = {};
    if (!owned || !::SHGetPathFromIDListW(owned.get(), buf))
        throw K_ERROR(KE_SHGETPATH);
    return buf;
    KMETHOD_END
}

// A convenience that doesn't report platform failures: if the path is missing or its short form
// doesn't fit, the caller gets the path back as it was given. Slashes are turned first because the
// platform takes a prefixed path literally and wouldn't see "/" as a separator.
std::wstring CKFileUtilities::GetShortFilePath(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::GetShortFilePath")
    std::wstring longForm = GetUnicodePath(SetPathSeparator(path, L'\\'));
    wchar_t buf[MAX_PATH + 1];
    DWORD n = ::GetShortPathNameW(longForm.c_str(), buf, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return path;
    return RemoveUnicodePath(std::wstring(buf, n));
    KMETHOD_END
}

std::wstring CKFileUtilities::GetLongFilePath(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::GetLongFilePath")
    // The prefix only where the classic limit needs it: some platforms (Wine) hand prefixed
    // paths back unresolved, and even claim that missing ones exist.
    std::wstring sent = path.compare(0, 2, L"\\\\") == 0 || path.size() < MAX_PATH ? path : GetUnicodePath(path);
    // This first call only asks for the size, terminator included. A path that starts with two
    // backslashes (a server, or one already prefixed) goes out unchanged at any length; a drive
    // path of 300 characters gets the prefix.
    DWORD n = ::GetLongPathNameW(sent.c_str(), nullptr, 0);
    std::wstring buf;
    if (n)
    {
        buf.resize(n);
        n = ::GetLongPathNameW(sent.c_str(), &buf[0], DWORD(buf.size()));
    }
    // For a 12-character result the first call gives 13 and the second 12, so success is n below
    // the buffer size. Zero covers a missing path, which throws here, whereas GetShortFilePath
    // would return its input.
    if (n == 0 || n >= buf.size())
    {
        DWORD err = GetLastError();
        throw K_SYSTEM_ERROR_CODE(err).AddInfo(L"File", path).AddInfo(L"FileSentToWin32", sent);
    }
    buf.resize(n);
    return RemoveUnicodePath(buf);
    KMETHOD_END
}

// True for folders as well as files. The second look uses the short form or, when there is none,
// the path as given without the prefix, so a path that fails only in its prefixed form still has a
// chance.
bool CKFileUtilities::FileExists(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::FileExists")
    WIN32_FIND_DATAW data;
    if (FindEntry(GetUnicodePath(path), data))
        return true;
    return FindEntry(GetShortFilePath(path), data);
    KMETHOD_END
}

void CKFileUtilities::CheckFileExists(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::CheckFileExists")
    if (!FileExists(path))
        throw K_SYSTEM_ERROR_CODE(ERROR_FILE_NOT_FOUND).AddInfo(L"File", path);
    KMETHOD_END
}

// A drive root such as "C:\" has no entry in a parent folder, so a search can't find it. It is
// recognised by its three characters alone, without asking whether the drive exists. A missing
// path and a plain file both give false, and neither throws.
bool CKFileUtilities::IsDirectory(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::IsDirectory")
    if (path.size() == 3 && iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/'))
        return true;
    // The search fails on a name that ends in a separator, so one is taken off: "C:\data\" is
    // looked up as "C:\data".
    std::wstring p = path;
    if (!p.empty() && (p.back() == L'\\' || p.back() == L'/'))
        p.pop_back();
    WIN32_FIND_DATAW data;
    if (p.empty() || !FindEntry(GetUnicodePath(p), data))
        return false;
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    KMETHOD_END
}

// Doesn't throw: a file that can't be opened gives 0, the same as an empty one, so callers that
// must tell them apart need FileExists too. Asking only for attributes and sharing everything lets
// it measure a file that others are writing. Folders give 0, as opening them would take
// FILE_FLAG_BACKUP_SEMANTICS.
uint64_t CKFileUtilities::GetFileSize(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::GetFileSize")
    KFileHandle file(CreateFileW(GetUnicodePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    if (!file || !::GetFileSizeEx(file.get(), &size))
        return 0;
    return uint64_t(size.QuadPart);
    KMETHOD_END
}

// Unlike GetFileSize, throws on any failure. The selector is checked first because it later
// indexes the array of three times.
double CKFileUtilities::GetFileTime(const std::wstring& path, int which, bool local)
{
    KMETHOD_BEGIN(L"CKFileUtilities::GetFileTime")
    if (which < KFT_CREATION || which > KFT_LAST_WRITE)
        throw K_ERROR(KE_INVALID_PARAMETER).AddInfo(L"File", path).AddInfo(L"Selector", which, false);
    // The backup flag is what lets CreateFileW open a folder, so folder times can be read as well.
    KFileHandle file(CreateFileW(GetUnicodePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file)
    {
        DWORD err = GetLastError();
        throw K_WIN32_ERROR_CODE(err, KE_FILE_OPEN).AddInfo(L"File", path);
    }
    FILETIME times[3];
    // The order of the arguments must match KFileTimeKind: creation in 0, last access in 1, last
    // write in 2.
    if (!::GetFileTime(file.get(), &times[0], &times[1], &times[2]))
    {
        DWORD err = GetLastError();
        throw K_WIN32_ERROR_CODE(err, KE_FILE_TIME).AddInfo(L"File", path);
    }
    FILETIME ft = times[which];
    if (local)
    {
        // The platform call requires different variables for input and output, hence the copy. It
        // applies the daylight-saving offset in force now, not the one of the file's date, so a
        // winter file read in summer can differ by an hour.
        FILETIME utc = ft;
        if (!::FileTimeToLocalFileTime(&utc, &ft))
        {
            DWORD err = GetLastError();
            throw K_WIN32_ERROR_CODE(err, KE_FILE_TIME).AddInfo(L"File", path);
        }
    }
    SYSTEMTIME st;
    if (!::FileTimeToSystemTime(&ft, &st))
    {
        DWORD err = GetLastError();
        throw K_WIN32_ERROR_CODE(err, KE_FILE_TIME).AddInfo(L"File", path);
    }
    return CKTime::SystemTimeToVariantTime(st);
    KMETHOD_END
}

// On Windows _wchmod changes nothing but the read-only attribute. It belongs to the C runtime, so
// its failure is in errno and not in GetLastError.
void CKFileUtilities::SetFileReadonly(const std::wstring& path, bool readOnly)
{
    KMETHOD_BEGIN(L"CKFileUtilities::SetFileReadonly")
    if (_wchmod(GetUnicodePath(path).c_str(), readOnly ? _S_IREAD : (_S_IREAD | _S_IWRITE)) != 0)
        throw K_RUNTIME_ERROR(errno);
    KMETHOD_END
}

// Windows refuses to delete a read-only file, so the attribute has to go first. With clearReadOnly
// a missing file already throws in SetFileReadonly, as a runtime error instead of KE_DELETE_FILE.
// The leading :: below picks the platform function; without it the method would call itself.
void CKFileUtilities::DeleteFileW(const std::wstring& path, bool clearReadOnly)
{
    KMETHOD_BEGIN(L"CKFileUtilities::DeleteFileW")
    if (clearReadOnly)
        SetFileReadonly(path, false);
    if (!::DeleteFileW(GetUnicodePath(path).c_str()))
    {
        DWORD err = GetLastError();
        throw K_WIN32_ERROR_CODE(err, KE_DELETE_FILE).AddInfo(L"File", path);
    }
    KMETHOD_END
}

void CKFileUtilities::MoveFileW(const std::wstring& source, const std::wstring& destination, bool failIfExists)
{
    KMETHOD_BEGIN(L"CKFileUtilities::MoveFileW")
    // Replace in the one platform call rather than deleting first: a move that fails (a missing
    // source, a locked file) must not cost the destination.
    DWORD flags = MOVEFILE_COPY_ALLOWED;
    // Replacing would be refused on a read-only destination, so the attribute is cleared first. A
    // folder as destination doesn't get the replace flag, so the move fails even with failIfExists
    // false. MOVEFILE_COPY_ALLOWED lets a file go to another volume, where the platform copies it
    // and deletes the source.
    if (!failIfExists && FileExists(destination) && !IsDirectory(destination))
    {
        SetFileReadonly(destination, false);
        flags |= MOVEFILE_REPLACE_EXISTING;
    }
    if (!::MoveFileExW(GetUnicodePath(source).c_str(), GetUnicodePath(destination).c_str(), flags))
    {
        DWORD err = GetLastError();
        throw K_WIN32_ERROR_CODE(err, KE_MOVE_FILE).AddInfo(L"SrcFile", source).AddInfo(L"DstFile", destination);
    }
    KMETHOD_END
}

// Creates the missing levels from the top down, since CreateDirectoryW makes only one at a time.
// "C:\a\b" starts at "C:" and creates "C:\a", then "C:\a\b". An existing folder is accepted, a
// file of that name throws. Levels already created stay when a later one fails.
void CKFileUtilities::BuildDirectory(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::BuildDirectory")
    if (path.empty())
        throw K_ERROR(KE_INVALID_PARAMETER).AddInfo(L"Directory", path);
    if (FileExists(path))
    {
        if (IsDirectory(path))
            return;
        throw K_ERROR(KE_CREATE_DIRECTORY).AddInfo(L"Directory", path);
    }
    std::wstring p = SetPathSeparator(RemoveUnicodePath(path), L'\\');
    std::vector<std::wstring> parts;
    size_t pos = 0;
    // The end position is let in as well, so a trailing separator gives an empty last part;
    // "C:\a\" splits into "C:", "a" and "".
    while (pos <= p.size())
    {
        size_t sep = p.find(L'\\', pos);
        if (sep == std::wstring::npos)
            sep = p.size();
        parts.push_back(p.substr(pos, sep - pos));
        pos = sep + 1;
    }

    // The starting point: a drive, a server, the root of the current drive, or (relative) the
    // current directory, where the first component is created like the others.
    std::wstring current;
    size_t first = 0;
    // "\\srv\share\x" splits into "", "", "srv", "share" and "x": the server is part 2, and
    // creation starts at part 3.
    if (p.compare(0, 2, L"\\\\") == 0 && parts.size() > 2)
    {
        current = L"\\\\" + parts[2];
        first = 3;
    }
    else if (!parts.empty() && parts[0].find(L':') != std::wstring::npos)
    {
        current = parts[0];
        first = 1;
    }
    // Tells "a\b" from "\a\b". Without it the first component of a relative path would get a
    // leading backslash and be created in the root of the drive.
    bool relative = !p.empty() && p[0] != L'\\' && first == 0;
    for (size_t i = first; i < parts.size(); ++i)
    {
        if (parts[i].empty())
            continue;
        current = (relative && current.empty()) ? parts[i] : current + L"\\" + parts[i];
        if (!::CreateDirectoryW(GetUnicodePath(current).c_str(), nullptr))
        {
            DWORD err = GetLastError();
            // The usual answer for upper levels that are already there, and also when another
            // process creates the folder at the same moment.
            if (err != ERROR_ALREADY_EXISTS)
                throw K_SYSTEM_ERROR_CODE(err).AddInfo(L"Directory", current);
        }
    }
    KMETHOD_END
}

// Works depth first, because RemoveDirectoryW takes only empty folders: contents go first,
// read-only files included, then the folder itself. The result is true or an exception, never
// false, and what was deleted before a failure stays deleted.
bool CKFileUtilities::DeleteDirectory(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileUtilities::DeleteDirectory")
    try
    {
        // A link given as the folder itself is removed as a link too: whoever could put it there
        // must not steer the removal into a tree of their choosing.
        const DWORD attributes = ::GetFileAttributesW(GetUnicodePath(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        {
            // Folder links and file links need different calls; either removes the link and leaves
            // its target alone.
            const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY)
                                     ? ::RemoveDirectoryW(GetUnicodePath(path).c_str())
                                     : ::DeleteFileW(GetUnicodePath(path).c_str());
            if (!removed)
            {
                DWORD err = GetLastError();
                throw K_SYSTEM_ERROR_CODE(err);
            }
            return true;
        }
        WIN32_FIND_DATAW data;
        KFindHandle find(FindFirstFileW(GetUnicodePath(ConcatPathname(path, L"*")).c_str(), &data));
        if (find)
        {
            do
            {
                std::wstring name = data.cFileName;
                // Following "." would recurse into the same folder without end, and ".." would
                // climb out and delete the parent.
                if (name == L"." || name == L"..")
                    continue;
                std::wstring full = ConcatPathname(path, name);
                // A linked folder is removed as a link: its target lies outside this tree.
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                {
                    if (!::RemoveDirectoryW(GetUnicodePath(full).c_str()))
                    {
                        DWORD err = GetLastError();
                        throw K_SYSTEM_ERROR_CODE(err).AddInfo(L"Directory", full);
                    }
                }
                else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    DeleteDirectory(full);
                else
                    DeleteFileW(full, true);
            } while (FindNextFileW(find.get(), &data));
        }
        std::wstring longPath = GetUnicodePath(path);
        if (!::RemoveDirectoryW(longPath.c_str()))
        {
            DWORD first = GetLastError();
            int32_t hr = KHResultFromWin32(int32_t(first));
            // Another process may still be letting go of an entry: give it a moment once.
            bool retried = false;
            // These are Win32 codes in HRESULT form, with the code in the low 16 bits: 0x91 is
            // 145, directory not empty, and 5 is access denied. Other errors aren't retried.
            if (hr == int32_t(0x80070091) || hr == int32_t(0x80070005))
            {
                Sleep(10);
                retried = ::RemoveDirectoryW(longPath.c_str()) != FALSE;
            }
            // Reports the error of the first attempt, not that of the retry.
            if (!retried)
                throw K_SYSTEM_ERROR_CODE(first);
        }
        return true;
    }
    catch (CKException& e)
    {
        // Runs at each level of the recursion, so the exception collects the folders from the
        // failing one out to the one the caller gave.
        e.AddInfo(L"CKFileUtilities::DeleteDirectory() Path", path);
        throw;
    }
    KMETHOD_END
}
