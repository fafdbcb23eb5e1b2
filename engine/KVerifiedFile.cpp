/*
 * Keeps a file's content fixed from its checksum to its use. Open hashes it through a handle that
 * it then holds; MoveToRunFolder, which needs that handle, copies the bytes into a new folder
 * limited to administrators and the system, checks the copy and switches this object over to it.
 * From then on the object owns the folder, and Close, which the destructor and move assignment
 * also call, deletes it.
 */
#include "KVerifiedFile.h"
#include "KFileDigest.h"
#include "KFileUtilities.h"
#include "KMethodGuard.h"
#include "KSignature.h"
#include "KStringHelper.h"
#include <objbase.h>
#include <sddl.h>
#include <vector>

namespace
{
// Protected (nothing inherited from the parent); administrators and the system only, passed on
// to everything created inside.
const wchar_t kAdminOnly[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
const wchar_t kAdminOnlyOwned[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

// The converted descriptor is allocated by Windows and has to be released with LocalFree on every
// way out.
struct LocalMemory
{
    PSECURITY_DESCRIPTOR p = nullptr;
    ~LocalMemory()
    {
        if (p)
            ::LocalFree(p);
    }
};

// False if the text cannot be converted or the folder cannot be created, which includes a folder
// that already exists.
bool CreateWithDescriptor(const std::wstring& path, const wchar_t* sddl)
{
    LocalMemory sd;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd.p, nullptr))
        return false;
    SECURITY_ATTRIBUTES sa{sizeof sa, sd.p, FALSE};
    return ::CreateDirectoryW(path.c_str(), &sa) != FALSE;
}
} // namespace

CKVerifiedFile::~CKVerifiedFile()
{
    KLOGGED_BEGIN(L"CKVerifiedFile::~CKVerifiedFile")
    Close();
    KLOGGED_END
}

CKVerifiedFile::CKVerifiedFile(CKVerifiedFile&& other) noexcept
    : m_file(std::move(other.m_file)), m_actual(std::move(other.m_actual)),
      m_runFolder(std::move(other.m_runFolder))
{
    // A moved-from string need not be empty, and a name left here would let the other object's
    // Close delete the folder this one now owns.
    other.m_runFolder.clear();
}

CKVerifiedFile& CKVerifiedFile::operator=(CKVerifiedFile&& other) noexcept
{
    // Without this test, Close would delete the folder of an object assigned to itself.
    if (this != &other)
    {
        Close();
        m_file = std::move(other.m_file);
        m_actual = std::move(other.m_actual);
        m_runFolder = std::move(other.m_runFolder);
        other.m_runFolder.clear();
    }
    return *this;
}

void CKVerifiedFile::Close()
{
    // The handle goes first: it does not share deletion, so the copy in the folder could not be
    // removed while it is open.
    m_file.reset();
    if (m_runFolder.empty())
        return;
    const std::wstring folder = m_runFolder;
    m_runFolder.clear();
    try
    {
        CKFileUtilities::DeleteDirectory(folder);
    }
    catch (...)
    {
        // a setup still running (abandoned after a cancel) keeps its folder
    }
}

// On a mismatch it returns false but keeps the file open and its checksums in m_actual; an empty
// expectation also gives false. A file that cannot be opened throws.
bool CKVerifiedFile::Open(const std::wstring& path, const CKChecksums& expected)
{
    KMETHOD_BEGIN(L"CKVerifiedFile::Open")
    Close();
    m_actual = CKChecksums();
    // No write and no delete sharing: the bytes hashed below cannot change while the handle lives.
    KFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", path);

    CKFileDigest digest(expected.WantsSha256());
    digest.UpdateFromHandle(file.get(), path);
    m_actual = digest.Finish();
    m_file = std::move(file);
    return !expected.IsEmpty() && expected.MatchedBy(m_actual);
    KMETHOD_END
}

const wchar_t* CKVerifiedFile::AdminOnlySecurity()
{
    return kAdminOnlyOwned;
}

void CKVerifiedFile::CreateAdminOnlyFolder(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKVerifiedFile::CreateAdminOnlyFolder")
    // Owned by the administrators, so that the user's own unelevated processes cannot take the
    // owner's right to change the access list; a token that may not name that owner falls back.
    if (CreateWithDescriptor(path, kAdminOnlyOwned))
        return;
    const DWORD first = ::GetLastError();
    // An existing folder is refused rather than reused, as its owner and access list were set by
    // someone else.
    if (first == ERROR_ALREADY_EXISTS || !CreateWithDescriptor(path, kAdminOnly))
        throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"Folder", path);
    KMETHOD_END
}

// Copies despite its name: the source file stays. The returned path is valid only until this
// object is closed, so keep the object while the setup runs. On failure it still holds the
// original file.
std::wstring CKVerifiedFile::MoveToRunFolder(const std::wstring& parent, const std::wstring& fileName)
{
    KMETHOD_BEGIN(L"CKVerifiedFile::MoveToRunFolder")
    if (!m_file)
        throw K_ERROR(KE_NOT_INITIALIZED);
    CKFileUtilities::BuildDirectory(parent);
    GUID guid{};
    wchar_t text[40] = {};
    if (FAILED(::CoCreateGuid(&guid)) || !::StringFromGUID2(guid, text, 40))
        throw K_SYSTEM_ERROR();
    const std::wstring folder = CKFileUtilities::ConcatPathname(parent, L"run-" + std::wstring(text));
    CreateAdminOnlyFolder(folder);
    const std::wstring copy = CKFileUtilities::ConcatPathname(folder, fileName);
    try
    {
        {
            // The inner block closes this handle before the copy is opened again, which its lack
            // of sharing would prevent.
            KFileHandle out(::CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!out)
                throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", copy);
            // From the handle that was hashed: nobody could change these bytes since.
            LARGE_INTEGER zero{};
            // Hashing has moved the file position, so reading must start over.
            if (!::SetFilePointerEx(m_file.get(), zero, nullptr, FILE_BEGIN))
                throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", copy);
            std::vector<uint8_t> block(1 << 16);
            // A file of 150000 bytes goes in blocks of 65536, 65536 and 18928; the next read gives
            // 0 and ends the loop.
            for (;;)
            {
                DWORD read = 0, written = 0;
                if (!::ReadFile(m_file.get(), block.data(), DWORD(block.size()), &read, nullptr))
                    throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", copy);
                if (read == 0)
                    break;
                if (!::WriteFile(out.get(), block.data(), read, &written, nullptr) || written != read)
                    throw K_WIN32_ERROR(KE_FILE_NOT_OPEN).AddInfo(L"File", copy);
            }
        }
        const CKChecksums actual = m_actual;
        CKVerifiedFile held;
        if (!held.Open(copy, actual))
            throw K_ERROR_MSG(L"The setup file does not match its checksum.", KE_INSTALL_FILES_MISSING)
                .AddInfo(L"File", copy);
        // Given over only after the match; until then the handler below deletes the folder, once
        // unwinding has closed the handles.
        held.m_runFolder = folder;
        *this = std::move(held);
    }
    catch (...)
    {
        try
        {
            CKFileUtilities::DeleteDirectory(folder);
        }
        catch (...)
        {
        }
        throw;
    }
    return copy;
    KMETHOD_END
}
