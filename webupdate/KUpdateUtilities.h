#pragma once
#include <string>
#include <vector>

class CKProcess;
class CKProgramConfig;

// The update settings kept outside the configuration files: the phone models (MCs) known on this
// PC, the removal of every update setting, and starting a process with the machine's current
// environment.
class CKUpdateUtilities
{
public:
    static const wchar_t* const UserSettingsKey;   // "HKEY_CURRENT_USER\Software\Valdor\Cirrus Update Manager"
    static const wchar_t* const KnownMCsValue;     // "knownMCs" under the update manager key
    static const wchar_t* const SystemEnvironmentKey;

    // Case-sensitive; false when either list is empty.
    static bool HaveCommonStrings(const std::vector<std::wstring>& first, const std::vector<std::wstring>& second);
    // A program naming no models supports every model.
    static bool IsProgSupportedByMCs(const CKProgramConfig& program, const std::vector<std::wstring>& models);
    static bool IsProgSupportedByKnownMCs(const CKProgramConfig& program);

    static std::vector<std::wstring> GetKnownMCs();
    static void AddKnownMCs(const std::vector<std::wstring>& models);
    static void ClearKnownMCs();

    // The user key, the application-data folder, the temporary folder and the known models, in
    // this order; the first failure ends it.
    static void RemoveUpdateManagerSettings();
    // "%APPDATA%\Valdor\Cirrus Update Manager" and "%TEMP%\Valdor Cirrus Update Manager".
    static std::wstring GetAppDataFolder();
    static std::wstring GetTempFolder();

    // Sets a process environment variable for every value of the type under the key.
    static void RefreshEnvironmentVariables(const std::wstring& keyPath, unsigned long valueType);
    // Runs the command with the system environment as the registry holds it now, so that it sees
    // what earlier setups changed. The working directory is the command's folder when asked.
    static void StartProcessEnvVarsUpdated(CKProcess& process, const std::wstring& command,
                                           const std::wstring& parameters, bool commandFolderAsWorkingDir);
};
