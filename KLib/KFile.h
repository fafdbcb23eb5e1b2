#pragma once
#include <cstdint>
#include <string>

// One open file of the runtime library's low-level interface, for byte-level reading and writing.
class CKFile
{
public:
    CKFile() = default;
    CKFile(const CKFile&) = delete;
    CKFile& operator=(const CKFile&) = delete;
    ~CKFile();

    // flags are the runtime's _O_* flags.
    void OpenEx(const std::wstring& path, int flags);
    void Open(const std::wstring& path, bool write);
    void Close();
    bool IsOpen() const { return m_fd != -1; }
    void CheckFileOpen() const;

    size_t ReadBytes(void* buffer, size_t count);
    size_t WriteBytes(const void* buffer, size_t count);
    int64_t Seek(int64_t offset, int origin);
    int64_t Seek(int32_t offset, int origin) { return Seek(int64_t(offset), origin); }

private:
    int m_fd = -1;
};
