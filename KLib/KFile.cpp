#include "KFile.h"
#include "KFileUtilities.h"
#include "KMethodGuard.h"
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

CKFile::~CKFile()
{
    KLOGGED_BEGIN(L"CKFile::~CKFile")
    Close();
    KLOGGED_END
}

void CKFile::OpenEx(const std::wstring& path, int flags)
{
    KMETHOD_BEGIN(L"CKFile::OpenEx")
    Close();
    if (flags & (_O_WRONLY | _O_RDWR | _O_CREAT))
    {
        std::wstring dir = CKFileUtilities::GetPathFromFilename(path);
        if (!dir.empty())
            CKFileUtilities::BuildDirectory(dir);
    }
    else if (!CKFileUtilities::FileExists(path))
        throw K_SYSTEM_ERROR_CODE(ERROR_FILE_NOT_FOUND).AddInfo(L"File", path);
    int fd = _wopen(CKFileUtilities::GetUnicodePath(path).c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd == -1)
        throw K_RUNTIME_ERROR(errno).AddInfo(L"File", path);
    m_fd = fd;
    KMETHOD_END
}

void CKFile::Open(const std::wstring& path, bool write)
{
    KMETHOD_BEGIN(L"CKFile::Open")
    OpenEx(path, write ? (_O_BINARY | _O_RDWR | _O_CREAT) : (_O_BINARY | _O_RDONLY));
    KMETHOD_END
}

void CKFile::Close()
{
    if (m_fd != -1)
    {
        _close(m_fd);
        m_fd = -1;
    }
}

void CKFile::CheckFileOpen() const
{
    KMETHOD_BEGIN(L"CKFile::CheckFileOpen")
    if (m_fd == -1)
        throw K_ERROR(KE_FILE_NOT_OPEN);
    KMETHOD_END
}

size_t CKFile::ReadBytes(void* buffer, size_t count)
{
    KMETHOD_BEGIN(L"CKFile::ReadBytes")
    CheckFileOpen();
    int n = _read(m_fd, buffer, unsigned(count > 0x7FFFFFFF ? 0x7FFFFFFF : count));
    if (n < 0)
        throw K_RUNTIME_ERROR(errno);
    return size_t(n);
    KMETHOD_END
}

size_t CKFile::WriteBytes(const void* buffer, size_t count)
{
    KMETHOD_BEGIN(L"CKFile::WriteBytes")
    CheckFileOpen();
    int n = _write(m_fd, buffer, unsigned(count > 0x7FFFFFFF ? 0x7FFFFFFF : count));
    if (n < 0)
        throw K_RUNTIME_ERROR(errno);
    return size_t(n);
    KMETHOD_END
}

int64_t CKFile::Seek(int64_t offset, int origin)
{
    KMETHOD_BEGIN(L"CKFile::Seek")
    CheckFileOpen();
    int64_t pos = _lseeki64(m_fd, offset, origin);
    if (pos < 0)
        throw K_RUNTIME_ERROR(errno);
    return pos;
    KMETHOD_END
}
