/*
 * Supplies the file and folder helpers that the other test helpers build on. TempDir makes a
 * folder of its own and hands it to RemoveTreeRaw at the end. MakeJunction first writes a reparse
 * point itself and, if that is refused, has a host program make a symbolic link; RemoveJunction
 * likewise tries the Windows call before the host's tool. Host programs run detached, so both poll
 * the file system for the result.
 */
#include "KTestSupport.h"
#include "KTestHttpServer.h"
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>
#include <windows.h>
#include <winioctl.h>

namespace ktest
{
std::wstring WinPath(const std::string& linuxPath)
{
    std::wstring w = L"Z:";
    for (char c : linuxPath)
        w += c == '/' ? L'\\' : wchar_t(static_cast<unsigned char>(c));
    return w;
}

void RemoveTreeRaw(const std::wstring& dir)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE)
    {
        do
        {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring full = dir + L"\\" + name;
            // Windows refuses to delete read-only entries. The directory test below still uses the
            // attributes found by the enumeration, so clearing them here does not affect it.
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTreeRaw(full);
            else
                DeleteFileW(full.c_str());
        } while (FindNextFileW(h, &fd));
        // The search handle has to be closed first, as an open one can keep the folder from being
        // removed.
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}

TempDir::TempDir()
{
    static std::atomic<int> counter{0};
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    for (;;)
    {
        wchar_t name[64];
        // The counter advances on each try, so a folder left by an earlier process with the same
        // id is passed over and the next number is used.
        swprintf(name, 64, L"ktest_%lu_%d", GetCurrentProcessId(), counter++);
        m_path = std::wstring(tmp) + name;
        if (CreateDirectoryW(m_path.c_str(), nullptr))
            break;
    }
}

TempDir::~TempDir()
{
    RemoveTreeRaw(m_path);
}

// The comparison is case-sensitive. An empty part matches every entry, "." and ".." included; a
// folder that cannot be listed gives an empty result.
std::vector<std::wstring> NamesIn(const std::wstring& folder, const std::wstring& part)
{
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return found;
    do
        if (std::wstring(data.cFileName).find(part) != std::wstring::npos)
            found.push_back(data.cFileName);
    while (FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

// A file that cannot be opened reads as empty, the same as a file without content. Callers that
// poll for a file, as ProxyServer does, rely on this.
std::string ReadBytes(const std::wstring& path)
{
    std::string out;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f)
        return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

namespace
{
// A host path (UTF-8) as command-line text.
std::wstring HostText(const std::string& path)
{
    // The explicit length keeps a terminator out of the count; an empty path gives 0 and so an
    // empty text.
    const int n = MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), nullptr, 0);
    std::wstring text(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), &text[0], n);
    return text;
}
} // namespace

bool MakeJunction(const std::wstring& link, const std::wstring& target)
{
    // A mount point is set on an existing empty directory, so that is made first. A link name
    // already in use ends here with false.
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return false;
    const std::wstring substitute = L"\\??\\" + target, print = target;
    // Both names are stored with terminators, which the lengths below leave out. For the target
    // "C:\t" the names have 8 and 4 characters: pathBytes is (8 + 1 + 4 + 1) * 2 = 28, the data
    // length 36, the substitute name 16 bytes long, and the print name 8 bytes long at offset 18.
    const size_t pathBytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    // The mount-point form of REPARSE_DATA_BUFFER: tag, lengths, then both names.
    std::vector<uint8_t> buffer(8 + 8 + pathBytes, 0);
    auto put16 = [&](size_t at, size_t v) {
        buffer[at] = uint8_t(v & 0xFF);
        buffer[at + 1] = uint8_t((v >> 8) & 0xFF);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    memcpy(&buffer[0], &tag, 4);
    put16(4, 8 + pathBytes);
    put16(8, 0);
    put16(10, substitute.size() * sizeof(wchar_t));
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    put16(14, print.size() * sizeof(wchar_t));
    memcpy(&buffer[16], substitute.c_str(), substitute.size() * sizeof(wchar_t));
    memcpy(&buffer[16 + (substitute.size() + 1) * sizeof(wchar_t)], print.c_str(),
           print.size() * sizeof(wchar_t));
    // Opening a directory needs the backup flag; the reparse flag opens the link itself instead of
    // following it.
    HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        RemoveDirectoryW(link.c_str());
        return false;
    }
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), DWORD(buffer.size()), nullptr,
                                    0, &returned, nullptr);
    CloseHandle(h);
    if (ok)
        return true;
    // The empty folder must go before ln runs, which would otherwise put the link inside it.
    RemoveDirectoryW(link.c_str());
    // The host's link, through the host's own tool; Wine starts it detached, so wait for it.
    const std::wstring command =
        L"Z:\\bin\\ln -s \"" + HostText(UnixPath(target)) + L"\" \"" + HostText(UnixPath(link)) + L"\"";
    if (!StartHostProgram(command))
        return false;
    // Up to 200 checks 50 ms apart, about 10 seconds.
    for (int i = 0; i < 200; ++i)
    {
        const DWORD attributes = GetFileAttributesW(link.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return true;
        Sleep(50);
    }
    return false;
}

void RemoveJunction(const std::wstring& link)
{
    // An absent link counts as removed. RemoveDirectoryW takes away a junction without touching
    // the target's content.
    if (GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES || RemoveDirectoryW(link.c_str()))
        return;
    if (!StartHostProgram(L"Z:\\bin\\rm -f \"" + HostText(UnixPath(link)) + L"\""))
        return;
    for (int i = 0; i < 200 && GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(50);
}
} // namespace ktest
