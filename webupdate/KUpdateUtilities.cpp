/*
 * Keeps a list of device models in the registry and uses it to tell whether a program applies to
 * this PC. Reading splits the stored text; adding reads it again under the settings lock, appends
 * what is new and writes the whole text back. The support check compares a program's own models
 * with that list. Removal deletes the user's registry key and two folders before it clears the
 * models. The environment and process-start methods hand straight over to CKProcessEnvironment.
 */
#include "KUpdateUtilities.h"
#include "KUpdateSettingsLock.h"
#include "KFileUtilities.h"
#include "KMethodGuard.h"
#include "KProcess.h"
#include "KProcessEnvironment.h"
#include "KProgramConfig.h"
#include "KRegistry.h"
#include "KStringHelper.h"
#include "KUpdateServerURL.h"
#include <algorithm>
#include <shlobj.h>
#include <windows.h>

const wchar_t* const CKUpdateUtilities::UserSettingsKey =
    L"HKEY_CURRENT_USER\\Software\\Valdor\\Cirrus Update Manager";
const wchar_t* const CKUpdateUtilities::KnownMCsValue = L"knownMCs";
const wchar_t* const CKUpdateUtilities::SystemEnvironmentKey =
    L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

namespace
{
// The comparison is exact, so AddKnownMCs stores "ab1" beside "AB1" as a separate model.
bool Contains(const std::vector<std::wstring>& items, const std::wstring& text)
{
    return std::find(items.begin(), items.end(), text) != items.end();
}

} // namespace

bool CKUpdateUtilities::HaveCommonStrings(const std::vector<std::wstring>& first,
                                          const std::vector<std::wstring>& second)
{
    KMETHOD_BEGIN(L"CKUpdateUtilities::HaveCommonStrings")
    for (const std::wstring& text : first)
        if (Contains(second, text))
            return true;
    return false;
    KMETHOD_END
}

bool CKUpdateUtilities::IsProgSupportedByMCs(const CKProgramConfig& program,
                                             const std::vector<std::wstring>& models)
{
    KMETHOD_BEGIN(L"CKUpdateUtilities::IsProgSupportedByMCs")
    std::vector<std::wstring> supported = program.GetSupportedMCs();
    // The empty list is tested first because HaveCommonStrings returns false for it, which would
    // refuse a program without restrictions. Supported "A", "B" against models "B" gives true;
    // against no models at all, only an unrestricted program passes.
    return supported.empty() || HaveCommonStrings(supported, models);
    KMETHOD_END
}

bool CKUpdateUtilities::IsProgSupportedByKnownMCs(const CKProgramConfig& program)
{
    KMETHOD_BEGIN(L"CKUpdateUtilities::IsProgSupportedByKnownMCs")
    return IsProgSupportedByMCs(program, GetKnownMCs());
    KMETHOD_END
}

std::vector<std::wstring> CKUpdateUtilities::GetKnownMCs()
{
    KMETHOD_BEGIN(L"CKUpdateUtilities::GetKnownMCs")
    std::wstring stored = CKRegistry::GetStringValue(kUpdateManagerKey, KnownMCsValue, std::wstring());
    // AddKnownMCs joins the models with the same separator, so the two must change together.
    return CKStringHelper::TokenizeString(stored, L";");
    KMETHOD_END
}

void CKUpdateUtilities::AddKnownMCs(const std::vector<std::wstring>& models)
{
    KMETHOD_BEGIN(L"CKUpdateUtilities::AddKnownMCs")
    // Another run may be adding its own models between this read and the write.
    CKUpdateSettingsLock lock;
    // Writing without the lock could drop models another run has just stored, so a timeout ends
    // the call before anything is read or written.
    if (!lock.IsHeld())
        throw K_SYSTEM_ERROR_CODE(ERROR_TIMEOUT).AddInfo(L"Lock", CKUpdateSettingsLock::Name);
    // Read only once the lock is held: an earlier copy could lack another run's models, and the
    // write below replaces the whole value.
    const std::vector<std::wstring> stored = GetKnownMCs();
    std::wstring text = CKStringHelper::UnTokenizeString(stored, L";");
    for (const std::wstring& model : models)
    {
        if (Contains(stored, model))
            continue;
        // No separator goes before the first model: nothing stored plus "X" and "Y" gives "X;Y",
        // while a stored "X" plus "X" and "Z" gives "X;Z".
        if (!text.empty())
            text += L";";
        text += model;
    }
    // When the joined text is empty, the registry is left untouched.
    if (!text.empty())
        CKRegistry::SetValue(kUpdateManagerKey, KnownMCsValue, text);
    KMETHOD_END
}

void CKUpdateUtilities::ClearKnownMCs()
{
    KMETHOD_BEGIN(L"CKUpdateUtilities::ClearKnownMCs")
    CKRegistry::Delete(kUpdateManagerKey, std::wstring(KnownMCsValue));
    KMETHOD_END
}

std::wstring CKUpdateUtilities::GetAppDataFolder()
{
    KMETHOD_BEGIN(L"CKUpdateUtilities::GetAppDataFolder")
    return CKFileUtilities::ConcatPathname(CKFileUtilities::SHGetFolder(CSIDL_APPDATA),
                                           L"Valdor\\Cirrus Update Manager");
    KMETHOD_END
}

std::wstring CKUpdateUtilities::GetTempFolder()
{
    KMETHOD_BEGIN(L"CKUpdateUtilities::GetTempFolder")
    return CKFileUtilities::ConcatPathname(CKFileUtilities::GetTempDirectory(),
                                           L"Valdor Cirrus Update Manager");
    KMETHOD_END
}

void CKUpdateUtilities::RemoveUpdateManagerSettings()
{
    KMETHOD_BEGIN(L"CKUpdateUtilities::RemoveUpdateManagerSettings")
    CKRegistry::Delete(UserSettingsKey);
    // A missing folder is already clear; the items after it must still go.
    for (const std::wstring& folder : {GetAppDataFolder(), GetTempFolder()})
        if (CKFileUtilities::FileExists(folder))
            CKFileUtilities::DeleteDirectory(folder);
    // Reached only when no deletion above raised, so a failure there leaves the known models in
    // place.
    ClearKnownMCs();
    KMETHOD_END
}

void CKUpdateUtilities::RefreshEnvironmentVariables(const std::wstring& keyPath, unsigned long valueType)
{
    KMETHOD_BEGIN(L"CKUpdateUtilities::RefreshEnvironmentVariables")
    CKProcessEnvironment::RefreshEnvironmentVariables(keyPath, valueType);
    KMETHOD_END
}

void CKUpdateUtilities::StartProcessEnvVarsUpdated(CKProcess& process, const std::wstring& command,
                                                   const std::wstring& parameters,
                                                   bool commandFolderAsWorkingDir)
{
    KMETHOD_BEGIN(L"CKUpdateUtilities::StartProcessEnvVarsUpdated")
    CKProcessEnvironment::StartProcessEnvVarsUpdated(process, command, parameters, commandFolderAsWorkingDir);
    KMETHOD_END
}
