#include "KSystem.h"
#include "KHandle.h"
#include "KMethodGuard.h"

namespace
{
const size_t kMaxObjectName = 260;
const wchar_t kGlobalPrefix[] = L"Global\\";
// Planned, application, installation.
const DWORD kInstallationShutdownReason = 0x80040002;
} // namespace

std::wstring CKSystem::MakeKernelObjectName(const std::wstring& name, bool global)
{
    KMETHOD_BEGIN(L"CKSystem::MakeKernelObjectName")
    std::wstring result = name;
    for (wchar_t& c : result)
        if (!::IsCharAlphaNumericW(c))
            c = L'_';
    if (!result.empty())
        ::CharUpperBuffW(&result[0], DWORD(result.size()));
    // The end of a path tells files apart better than its start.
    const size_t room = kMaxObjectName - (global ? wcslen(kGlobalPrefix) : 0);
    if (result.size() > room)
        result.erase(0, result.size() - room);
    return global ? kGlobalPrefix + result : result;
    KMETHOD_END
}

bool ShutdownSystem(UINT flags)
{
    KMETHOD_BEGIN(L"ShutdownSystem")
    KHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put()))
        return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid))
        return false;
    // Succeeds even when the privilege is not held; the last error tells.
    if (!::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr) ||
        ::GetLastError() != ERROR_SUCCESS)
        return false;
    return ::ExitWindowsEx(flags, kInstallationShutdownReason) != FALSE;
    KMETHOD_END
}

void CKSystem::RestrictLibrarySearch()
{
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The current folder (the medium, the download folder) leaves the search of older loaders too.
    ::SetDllDirectoryW(L"");
}

HMODULE CKSystem::LoadSystemLibrary(const std::wstring& fileName)
{
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return nullptr;
    const std::wstring path = std::wstring(folder, length) + L"\\" + fileName;
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
