#pragma once
#include <string>

class CKProcess;

// Starting a process with the machine's environment as the registry holds it now, so that a setup
// sees what earlier setups added (this process's own block is a copy taken at its start).
class CKProcessEnvironment
{
public:
    static const wchar_t* const SystemEnvironmentKey;
    static const wchar_t* const UserEnvironmentKey;

    // Sets a process environment variable for every value of the type under the key.
    static void RefreshEnvironmentVariables(const std::wstring& keyPath, unsigned long valueType);
    // One environment key's variables into this process; a user's PATH is appended to systemPath.
    static void ApplyEnvironmentKey(const std::wstring& keyPath, const std::wstring& systemPath);
    // Refreshes from the machine's and then the user's environment keys, then runs the command. The
    // working directory is the command's folder when asked.
    static void StartProcessEnvVarsUpdated(CKProcess& process, const std::wstring& command,
                                           const std::wstring& parameters, bool commandFolderAsWorkingDir);
};
