/*
 * Compares dotted version strings and reads the facts they are compared with: the system's
 * version, its processor architecture and the version resource of a file. Comparison cuts both
 * strings into components and reads them as numbers, position by position. The system and file
 * readers turn the platform's binary numbers into the same dotted text, so their results can go
 * straight into Compare. Nothing is cached, and platform failures are raised, except that the
 * architecture lookup answers 0.
 */
#include "KVersionHelper.h"
#include "KFormat.h"
#include "KMethodGuard.h"
#include <cwchar>
#include <vector>

namespace
{
// The non-empty components between the dots.
std::vector<std::wstring> SplitVersion(const std::wstring& v)
{
    std::vector<std::wstring> parts;
    size_t pos = 0;
    while (pos < v.size())
    {
        size_t dot = v.find(L'.', pos);
        if (dot == std::wstring::npos)
            dot = v.size();
        // Empty components are dropped and later ones move up, so "6..1" gives {"6", "1"} and
        // compares equal to "6.1".
        if (dot > pos)
            parts.push_back(v.substr(pos, dot - pos));
        pos = dot + 1;
    }
    return parts;
}

// Leading blanks and a sign allowed, reading stops at the first non-digit; no digits reads as 0.
// Values outside the 32-bit range saturate (long is 32 bits here).
long ComponentValue(const std::vector<std::wstring>& parts, size_t i)
{
    if (i >= parts.size())
        return 0;
    return std::wcstol(parts[i].c_str(), nullptr, 10);
}
} // namespace

int CKVersionHelper::Compare(const std::wstring& a, const std::wstring& b)
{
    KMETHOD_BEGIN(L"CKVersionHelper::Compare")
    const std::vector<std::wstring> pa = SplitVersion(a);
    const std::vector<std::wstring> pb = SplitVersion(b);
    // Running to the longer length lets missing components count as 0: "6.1" against "6.1.7601" is
    // equal twice, then 0 < 7601 gives -1, while "6.1.0" equals "6.1".
    const size_t n = pa.size() > pb.size() ? pa.size() : pb.size();
    for (size_t i = 0; i < n; ++i)
    {
        const long va = ComponentValue(pa, i);
        const long vb = ComponentValue(pb, i);
        if (va < vb)
            return -1;
        if (va > vb)
            return 1;
    }
    return 0;
    KMETHOD_END
}

OSVERSIONINFOEXW CKVersionHelper::GetVersion()
{
    KMETHOD_BEGIN(L"CKVersionHelper::GetVersion")
    OSVERSIONINFOEXW info = {};
    // The size tells the platform which structure it was given, so it must be set before the call.
    info.dwOSVersionInfoSize = sizeof(info);
    if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)))
        throw CKException::FromWin32(::GetLastError(), KMethodGuard::SourceName(__FILE__), __LINE__,
                                     kMethodName_);
    return info;
    KMETHOD_END
}

std::wstring CKVersionHelper::GetVersionString()
{
    KMETHOD_BEGIN(L"CKVersionHelper::GetVersionString")
    const OSVERSIONINFOEXW info = GetVersion();
    return KFormat(L"%d.%d.%d", int(info.dwMajorVersion), int(info.dwMinorVersion), int(info.dwBuildNumber));
    KMETHOD_END
}

WORD CKVersionHelper::GetWindowsArchitecture()
{
    KMETHOD_BEGIN(L"CKVersionHelper::GetWindowsArchitecture")
    // Looked up at run time: systems before XP lack it, and a 32-bit process must not see its own
    // emulated architecture.
    using NativeInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
    HMODULE kernel = ::GetModuleHandleW(L"Kernel32.dll");
    if (!kernel)
        return 0;
    auto fn = reinterpret_cast<NativeInfoFn>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "GetNativeSystemInfo")));
    // 0 is also the code for x86, so callers cannot tell this case from a 32-bit system.
    if (!fn)
        return 0;
    SYSTEM_INFO si = {};
    fn(&si);
    return si.wProcessorArchitecture;
    KMETHOD_END
}

std::wstring CKVersionHelper::GetFileVersion(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKVersionHelper::GetFileVersion")
    // Some failures leave no error number behind; report them as a missing resource, not as success.
    auto raise = [&](DWORD fallback, int line) {
        // Read first, before building the exception can change it. The line is a parameter because
        // __LINE__ in here would name the lambda, not the failed call.
        DWORD err = ::GetLastError();
        throw CKException::FromWin32(err ? err : fallback, KMethodGuard::SourceName(__FILE__), line,
                                     kMethodName_)
            .AddInfo(L"File", path);
    };
    DWORD ignored = 0;
    ::SetLastError(0);
    // The error number is reset before each of the three calls, so that raise does not report one
    // left by earlier code.
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        raise(ERROR_RESOURCE_TYPE_NOT_FOUND, __LINE__);
    std::vector<BYTE> data(size);
    ::SetLastError(0);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        raise(ERROR_RESOURCE_DATA_NOT_FOUND, __LINE__);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ::SetLastError(0);
    // fixed points into data, so it is not freed and data must outlive it.
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) || !fixed ||
        len < sizeof(VS_FIXEDFILEINFO))
        raise(ERROR_RESOURCE_DATA_NOT_FOUND, __LINE__);
    // Each 32-bit half packs two numbers: MS 0x00060001 and LS 0x1DB10000 give "6.1.7601.0".
    return KFormat(L"%d.%d.%d.%d", int(HIWORD(fixed->dwFileVersionMS)), int(LOWORD(fixed->dwFileVersionMS)),
                   int(HIWORD(fixed->dwFileVersionLS)), int(LOWORD(fixed->dwFileVersionLS)));
    KMETHOD_END
}

std::wstring CKVersionHelper::GetRunningExeVersion()
{
    KMETHOD_BEGIN(L"CKVersionHelper::GetRunningExeVersion")
    std::vector<wchar_t> buf(16384);
    // A null module means the process's executable, even when this code runs in a DLL.
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    if (n == 0)
        throw CKException::FromWin32(::GetLastError(), KMethodGuard::SourceName(__FILE__), __LINE__,
                                     kMethodName_);
    return GetFileVersion(std::wstring(buf.data(), n));
    KMETHOD_END
}
