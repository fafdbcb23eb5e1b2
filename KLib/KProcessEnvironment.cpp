#include "KProcessEnvironment.h"
#include "KEnvironmentSnapshot.h"
#include "KFileUtilities.h"
#include "KMethodGuard.h"
#include "KProcess.h"
#include "KRegistry.h"
#include <mutex>
#include <optional>
#include <windows.h>

const wchar_t* const CKProcessEnvironment::SystemEnvironmentKey =
    L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const wchar_t* const CKProcessEnvironment::UserEnvironmentKey = L"HKEY_CURRENT_USER\\Environment";

void CKProcessEnvironment::RefreshEnvironmentVariables(const std::wstring& keyPath, unsigned long valueType)
{
    KMETHOD_BEGIN(L"CKProcessEnvironment::RefreshEnvironmentVariables")
    for (const CKRegistry::ValueInfo& value : CKRegistry::GetValueNames(keyPath, int(valueType)))
    {
        // A name the platform refuses, or a value removed since it was listed, is no reason to
        // keep the others stale.
        if (std::optional<std::wstring> text = CKEnvironmentSnapshot::ReadValue(keyPath, value.name))
            ::SetEnvironmentVariableW(value.name.c_str(), text->c_str());
    }
    KMETHOD_END
}

void CKProcessEnvironment::Refresh()
{
    KMETHOD_BEGIN(L"CKProcessEnvironment::Refresh")
    // One snapshot for the process, re-read only when a key changed; one refresh at a time, so that
    // each variable changes once, straight to its final value.
    static std::mutex lock;
    static CKEnvironmentSnapshot snapshot(SystemEnvironmentKey, UserEnvironmentKey);
    std::lock_guard<std::mutex> hold(lock);
    snapshot.Update();
    for (const auto& variable : snapshot.GetVariables())
    {
        std::optional<std::wstring> current = CKEnvironmentSnapshot::GetProcessVariable(variable.first);
        if (!current || *current != variable.second)
            ::SetEnvironmentVariableW(variable.first.c_str(), variable.second.c_str());
    }
    KMETHOD_END
}

void CKProcessEnvironment::StartProcessEnvVarsUpdated(CKProcess& process, const std::wstring& command,
                                                      const std::wstring& parameters,
                                                      bool commandFolderAsWorkingDir)
{
    KMETHOD_BEGIN(L"CKProcessEnvironment::StartProcessEnvVarsUpdated")
    Refresh();
    std::wstring workingDirectory =
        commandFolderAsWorkingDir ? CKFileUtilities::GetPathFromFilename(command) : std::wstring();
    process.Run(command, parameters, workingDirectory);
    KMETHOD_END
}
