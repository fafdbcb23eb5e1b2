/*
 * Puts files into a live site by writing each under a temporary .new name in the target's folder,
 * flushing it and renaming it over the final name. PublishFile does this for a copy whose digest
 * must match the expected one, ReplaceContent for bytes in memory, and both end in RenameOver. A
 * failed write, flush or rename deletes the temporary file, so the final name keeps its earlier
 * content.
 */
#include "KSitePublisher.h"
#include "KErrorCodes.h"
#include "KException.h"
#include "KFileDigest.h"
#include "KFileUtilities.h"
#include "KHandle.h"
#include "KMethodGuard.h"
#include "KSiteRefusal.h"
#include <vector>
#include <windows.h>

CKChecksums CKSitePublisher::Digest(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKSitePublisher::Digest")
    CKFileDigest digest(true);
    digest.UpdateFromFile(path);
    return digest.Finish();
    KMETHOD_END
}

// Both names must lie on one volume: without MOVEFILE_COPY_ALLOWED the call fails across volumes
// instead of copying. The callers append .new to the target, which keeps them together.
void CKSitePublisher::RenameOver(const std::wstring& temporary, const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKSitePublisher::RenameOver")
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        // Saved at once, because DeleteFileW can overwrite the thread's last error.
        const DWORD error = GetLastError();
        ::DeleteFileW(temporary.c_str());
        throw K_WIN32_ERROR_CODE(error, KE_MOVE_FILE).AddInfo(L"File", path);
    }
    KMETHOD_END
}

CKChecksums CKSitePublisher::CopyFlushed(const std::wstring& source, const std::wstring& target)
{
    KMETHOD_BEGIN(L"CKSitePublisher::CopyFlushed")
    KFileHandle in(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in)
        throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", source);
    // CREATE_ALWAYS truncates a .new file left by an interrupted run, and share mode 0 keeps
    // others from opening it half written.
    KFileHandle out(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out)
        throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", target);
    // The digest of the bytes written, not of a second read of the source.
    CKFileDigest digest(true);
    std::vector<uint8_t> block(1 << 16);
    for (;;)
    {
        DWORD read = 0, written = 0;
        if (!ReadFile(in.get(), block.data(), DWORD(block.size()), &read, nullptr))
            throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", source);
        // A successful read of zero bytes is the end of the file; an empty source ends here at
        // once and gives an empty target.
        if (read == 0)
            break;
        if (!WriteFile(out.get(), block.data(), read, &written, nullptr) || written != read)
            throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", target);
        digest.Update(block.data(), read);
    }
    if (!FlushFileBuffers(out.get()))
        throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", target);
    return digest.Finish();
    KMETHOD_END
}

bool CKSitePublisher::PublishFile(const std::wstring& source, const std::wstring& target,
                                  const CKChecksums& expected)
{
    KMETHOD_BEGIN(L"CKSitePublisher::PublishFile")
    // Content-addressed: a file of the right content is already what the site must serve.
    if (CKFileUtilities::FileExists(target) && !CKFileUtilities::IsDirectory(target) &&
        expected.MatchedBy(Digest(target)))
        return false;
    CKFileUtilities::BuildDirectory(CKFileUtilities::GetPathFromFilename(target));
    const std::wstring temporary = target + L".new";
    CKChecksums copied;
    try
    {
        copied = CopyFlushed(source, temporary);
    }
    catch (const CKException&)
    {
        ::DeleteFileW(temporary.c_str());
        throw;
    }
    if (!expected.MatchedBy(copied))
    {
        ::DeleteFileW(temporary.c_str());
        throw KSITE_REFUSE(L"The file \"" + source +
                           L"\" changed while the site was being written; nothing names the new copy.");
    }
    RenameOver(temporary, target);
    return true;
    KMETHOD_END
}

void CKSitePublisher::ReplaceContent(const std::wstring& path, const KBytes& bytes)
{
    KMETHOD_BEGIN(L"CKSitePublisher::ReplaceContent")
    const std::wstring temporary = path + L".new";
    {
        // The inner block closes this handle before RenameOver runs; it is opened without sharing,
        // so the rename would fail while it is open.
        KFileHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", temporary);
        DWORD written = 0;
        // Empty input skips the write but is still flushed and renamed, which leaves an empty
        // file.
        if ((!bytes.empty() &&
             (!WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) ||
              written != bytes.size())) ||
            !FlushFileBuffers(file.get()))
        {
            const DWORD error = GetLastError();
            // Closed first, since an open handle without delete sharing makes DeleteFileW fail.
            file.reset();
            ::DeleteFileW(temporary.c_str());
            throw K_WIN32_ERROR_CODE(error, KE_FILE_OPEN).AddInfo(L"File", temporary);
        }
    }
    RenameOver(temporary, path);
    KMETHOD_END
}
