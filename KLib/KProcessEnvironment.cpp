#include "KProcessEnvironment.h"
#include "KFileUtilities.h"
#include "KMethodGuard.h"
#include "KProcess.h"
#include "KRegistry.h"
#include "KStringHelper.h"
#include <windows.h>

const wchar_t* const CKProcessEnvironment::SystemEnvironmentKey =
    L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const wchar_t* const CKProcessEnvironment::UserEnvironmentKey = L"HKEY_CURRENT_USER\\Environment";

namespace
{
// The process's value of a variable; nothing when it is not set.
bool GetVariable(const std::wstring& name, std::wstring& value)
{
    DWORD n = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (n == 0)
        return false;
    std::wstring buf(n, L'\0');
    DWORD got = ::GetEnvironmentVariableW(name.c_str(), &buf[0], n);
    if (got == 0 || got >= n)
        return false;
    buf.resize(got);
    value = buf;
    return true;
}
} // namespace

void CKProcessEnvironment::RefreshEnvironmentVariables(const std::wstring& keyPath, unsigned long valueType)
{
    KMETHOD_BEGIN(L"CKProcessEnvironment::RefreshEnvironmentVariables")
    for (const CKRegistry::ValueInfo& value : CKRegistry::GetValueNames(keyPath, int(valueType)))
    {
        std::wstring text = CKRegistry::GetStringValue(keyPath, value.name);
        // A name the platform refuses is no reason to keep the others stale.
        ::SetEnvironmentVariableW(value.name.c_str(), text.c_str());
    }
    KMETHOD_END
}

void CKProcessEnvironment::ApplyEnvironmentKey(const std::wstring& keyPath, const std::wstring& systemPath)
{
    KMETHOD_BEGIN(L"CKProcessEnvironment::ApplyEnvironmentKey")
    if (!CKRegistry::Exists(keyPath))
        return;
    RefreshEnvironmentVariables(keyPath, REG_SZ);
    RefreshEnvironmentVariables(keyPath, REG_EXPAND_SZ);
    // Only now are all plain values in place that the expandable ones may refer to.
    for (const CKRegistry::ValueInfo& value : CKRegistry::GetValueNames(keyPath, REG_EXPAND_SZ))
    {
        try
        {
            std::wstring current;
            if (!GetVariable(value.name, current))
                continue;
            std::wstring expanded = CKStringHelper::ExpandEnvironmentStrings(current);
            ::SetEnvironmentVariableW(value.name.c_str(), expanded.c_str());
        }
        catch (CKException&)
        {
        }
    }
    // A user's PATH extends the machine's instead of replacing it.
    std::wstring userPath;
    if (!systemPath.empty() && GetVariable(L"PATH", userPath) && userPath != systemPath)
    {
        bool userHasPath = false;
        for (const CKRegistry::ValueInfo& value : CKRegistry::GetValueNames(keyPath))
            userHasPath |= _wcsicmp(value.name.c_str(), L"PATH") == 0;
        if (userHasPath)
            ::SetEnvironmentVariableW(L"PATH", (systemPath + L";" + userPath).c_str());
    }
    KMETHOD_END
}

void CKProcessEnvironment::StartProcessEnvVarsUpdated(CKProcess& process, const std::wstring& command,
                                                      const std::wstring& parameters,
                                                      bool commandFolderAsWorkingDir)
{
    KMETHOD_BEGIN(L"CKProcessEnvironment::StartProcessEnvVarsUpdated")
    // The machine's variables, then the user's on top as the system composes a new logon's
    // environment: otherwise TEMP, TMP and the user's PATH would turn into the machine's.
    std::wstring systemPath;
    ApplyEnvironmentKey(SystemEnvironmentKey, L"");
    GetVariable(L"PATH", systemPath);
    ApplyEnvironmentKey(UserEnvironmentKey, systemPath);
    std::wstring workingDirectory =
        commandFolderAsWorkingDir ? CKFileUtilities::GetPathFromFilename(command) : std::wstring();
    process.Run(command, parameters, workingDirectory);
    KMETHOD_END
}
