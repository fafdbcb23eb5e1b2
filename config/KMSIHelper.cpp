/*
 * Queries the Windows Installer through functions looked up at run time, and builds and runs
 * msiexec command lines. Each query gets its function from LoadMsiFunction, holds the module in a
 * local while calling it, and turns a failure into an empty or shortened result. The process side
 * reports failures by throwing instead. RunMsiExec takes a finished parameter string, such as the
 * install and uninstall builders return, and blocks its caller until msiexec ends.
 */
#include "KMSIHelper.h"
#include "KHandle.h"
#include "KLog.h"
#include "KSystem.h"
#include "KMethodGuard.h"
#include <windows.h>

namespace
{
using GetProductInfoFn = UINT(WINAPI*)(LPCWSTR product, LPCWSTR property, LPWSTR value, LPDWORD length);
using LocateComponentFn = int(WINAPI*)(LPCWSTR component, LPWSTR path, LPDWORD length);
using EnumRelatedProductsFn = UINT(WINAPI*)(LPCWSTR upgradeCode, DWORD reserved, DWORD index, LPWSTR product);

// The same values as INSTALLSTATE_ABSENT and INSTALLSTATE_LOCAL in the installer API.
const int kInstallStateAbsent = 2;
const int kInstallStateLocal = 3;

// The library stays loaded as long as the returned module lives; fn is null when anything is missing.
template <typename Fn> KModule LoadMsiFunction(const char* name, Fn& fn)
{
    // Cleared first, so the early return below leaves the caller a null it can test.
    fn = nullptr;
    KModule msi(CKSystem::LoadSystemLibrary(L"msi.dll"));
    if (!msi)
    {
        Log(KLOG_DEBUG, L"msi.dll not loaded (%u)\n", unsigned(::GetLastError()));
        return msi;
    }
    // The cast checks nothing: Fn must match the export's parameters and calling convention
    // exactly, or the call corrupts the stack or its arguments.
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(msi.get(), name)));
    return msi;
}
} // namespace

std::wstring CKMSIHelper::GetProductInfo(const std::wstring& productCode, const std::wstring& property)
{
    KMETHOD_BEGIN(L"CKMSIHelper::GetProductInfo")
    GetProductInfoFn fn;
    // The module has to stay in a named local: as a temporary it would be gone before fn is
    // called.
    KModule msi = LoadMsiFunction("MsiGetProductInfoW", fn);
    if (!fn)
        return std::wstring();
    DWORD length = 0;
    // With a null buffer the call only reports the length, not counting the terminator.
    if (fn(productCode.c_str(), property.c_str(), nullptr, &length) != ERROR_SUCCESS)
        return std::wstring();
    // For "1.2.3" the reported length is 5, so the buffer gets 6 characters and length is raised
    // to 6, because the second call expects the full capacity including the terminator.
    std::wstring value(length + 1, L'\0');
    length += 1;
    // If the value has grown since the first call, this one fails and the result is empty; there
    // is no retry.
    if (fn(productCode.c_str(), property.c_str(), &value[0], &length) != ERROR_SUCCESS)
        return std::wstring();
    // Drops the terminator's slot, which would otherwise remain in the string as an embedded null
    // character.
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
    KMETHOD_END
}

std::wstring CKMSIHelper::GetComponentPath(const std::wstring& componentCode)
{
    KMETHOD_BEGIN(L"CKMSIHelper::GetComponentPath")
    LocateComponentFn fn;
    KModule msi = LoadMsiFunction("MsiLocateComponentW", fn);
    if (!fn)
        return std::wstring();
    // This function returns an install state, not an error code, so ERROR_SUCCESS is no test here.
    // Every other state, including the one for a buffer that is too small, ends in an empty
    // result.
    auto accepted = [](int state) { return state == kInstallStateLocal || state == kInstallStateAbsent; };
    DWORD length = 0;
    if (!accepted(fn(componentCode.c_str(), nullptr, &length)))
        return std::wstring();
    std::wstring path(length + 1, L'\0');
    length += 1;
    if (!accepted(fn(componentCode.c_str(), &path[0], &length)))
        return std::wstring();
    path.resize(wcsnlen(path.c_str(), path.size()));
    return path;
    KMETHOD_END
}

std::vector<std::wstring> CKMSIHelper::GetRelatedProducts(const std::wstring& upgradeCode)
{
    KMETHOD_BEGIN(L"CKMSIHelper::GetRelatedProducts")
    std::vector<std::wstring> products;
    EnumRelatedProductsFn fn;
    KModule msi = LoadMsiFunction("MsiEnumRelatedProductsW", fn);
    if (!fn)
        return products;
    // The installer expects the index to start at 0 and rise by one. Any failure ends the loop
    // just as the end of the list does, and what was gathered so far is returned.
    for (DWORD index = 0;; ++index)
    {
        // A product code is 38 characters with its braces, plus the terminator.
        wchar_t product[39] = {};
        if (fn(upgradeCode.c_str(), 0, index, product) != ERROR_SUCCESS)
            break;
        products.emplace_back(product, wcsnlen(product, 39));
    }
    return products;
    KMETHOD_END
}

std::wstring CKMSIHelper::GetMsiExecPath()
{
    KMETHOD_BEGIN(L"CKMSIHelper::GetMsiExecPath")
    wchar_t dir[MAX_PATH] = {};
    const UINT n = ::GetSystemDirectoryW(dir, MAX_PATH);
    // When the buffer is too small the function returns the size it needs, not 0, so both ends are
    // tested.
    if (n == 0 || n >= MAX_PATH)
        throw K_WIN32_ERROR(KE_SHGETPATH);
    std::wstring path(dir, n);
    if (path.back() != L'\\')
        path += L'\\';
    return path + L"msiexec.exe";
    KMETHOD_END
}

// Only the package path is quoted; the caller must quote whatever needs it inside the arguments.
std::wstring CKMSIHelper::GetInstallParameters(const std::wstring& packagePath, const std::wstring& arguments)
{
    KMETHOD_BEGIN(L"CKMSIHelper::GetInstallParameters")
    return L"/i \"" + packagePath + L"\" " + arguments;
    KMETHOD_END
}

// With /qn nobody is asked, so without REBOOT=ReallySuppress the installer could restart the
// machine on its own.
std::wstring CKMSIHelper::GetUninstallParameters(const std::wstring& productCode, bool silent)
{
    KMETHOD_BEGIN(L"CKMSIHelper::GetUninstallParameters")
    return L"/x " + productCode + L" " + (silent ? L"/qn REBOOT=ReallySuppress" : L"/qb");
    KMETHOD_END
}

unsigned long CKMSIHelper::RunMsiExec(const std::wstring& parameters)
{
    KMETHOD_BEGIN(L"CKMSIHelper::RunMsiExec")
    const std::wstring exe = GetMsiExecPath();
    Log(KLOG_DEBUG, L"MSI: %s params: %s\n", exe.c_str(), parameters.c_str());
    // CreateProcessW may write into its command line, so it needs this modifiable string rather
    // than a constant. The quoted path comes first because a program takes the first token as its
    // own name.
    std::wstring commandLine = L"\"" + exe + L"\" " + parameters;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &si, &pi))
        throw K_WIN32_ERROR(KE_PROCESS_NOT_STARTED).AddInfo(L"File", exe).AddInfo(L"Parameters", parameters);
    // CreateProcessW returns two open handles that the caller has to close; both get an owner
    // before anything below can throw.
    KHandle process(pi.hProcess);
    KHandle thread(pi.hThread);
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.get(), &code))
        throw K_WIN32_ERROR(KE_PROCESS_NOT_STARTED).AddInfo(L"File", exe);
    // Passed on uninterpreted: 3010, for example, means success with a restart still needed, so a
    // caller must not treat every nonzero code as failure.
    return code;
    KMETHOD_END
}
