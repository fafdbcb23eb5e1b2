/*
 * Creates a new file as a single step that either succeeds or cleans up after itself. Write lets
 * the create call decide whether the name is free, then writes and flushes the bytes, and deletes
 * the file again if either fails. For owner-only access it first builds a descriptor from the SID
 * in the process token, so the restriction applies from the moment the file exists.
 */
#include "KNewFile.h"
#include "KErrorCodes.h"
#include "KException.h"
#include "KHandle.h"
#include "KMethodGuard.h"
#include <sddl.h>
#include <vector>
#include <windows.h>

std::wstring CKNewFile::OwnerOnlySddl()
{
    KMETHOD_BEGIN(L"CKNewFile::OwnerOnlySddl")
    KHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()))
        throw K_SYSTEM_ERROR();
    DWORD size = 0;
    // This call passes no buffer and is expected to fail; it only reports the size needed, because
    // a SID varies in length.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<uint8_t> user(size);
    if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size))
        throw K_SYSTEM_ERROR();
    wchar_t* sidText = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sidText))
        throw K_SYSTEM_ERROR();
    KLocalMem owner(sidText);
    return L"D:P(A;;FA;;;" + std::wstring(sidText) + L")";
    KMETHOD_END
}

void CKNewFile::Write(const std::wstring& path, const KBytes& bytes, bool ownerOnly)
{
    KMETHOD_BEGIN(L"CKNewFile::Write")
    KLocalMem descriptor;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (ownerOnly)
    {
        PSECURITY_DESCRIPTOR sd = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(OwnerOnlySddl().c_str(), SDDL_REVISION_1,
                                                                  &sd, nullptr))
            throw K_SYSTEM_ERROR();
        // The attributes only point at the descriptor, so its owner must live until CreateFileW
        // has returned.
        descriptor.reset(sd);
        attributes.lpSecurityDescriptor = sd;
    }
    // CREATE_NEW: a key pair already in use is never replaced, not even by a race.
    KFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, ownerOnly ? &attributes : nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
    {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            throw K_ERROR_MSG(L"The file \"" + path +
                                  L"\" exists already; a key or certificate is never overwritten.",
                              KE_INVALID_PARAMETER);
        throw K_WIN32_ERROR_CODE(error, KE_FILE_OPEN).AddInfo(L"File", path);
    }
    DWORD written = 0;
    // Empty input skips WriteFile and leaves a file of zero length; a short write counts as a
    // failure.
    if ((!bytes.empty() && (!WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) ||
                            written != bytes.size())) ||
        !FlushFileBuffers(file.get()))
    {
        const DWORD error = GetLastError();
        // The handle was opened without sharing, so it must be closed before the file can be
        // deleted. The error code is taken first because both calls may change it.
        file.reset();
        ::DeleteFileW(path.c_str());
        throw K_WIN32_ERROR_CODE(error, KE_FILE_OPEN).AddInfo(L"File", path);
    }
    KMETHOD_END
}
