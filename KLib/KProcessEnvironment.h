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
    // Composes the machine's and then the user's environment keys as a new logon would (read again
    // only when one of them changed), and sets in this process each variable whose value differs.
    // Each variable changes once, straight to its final value: other threads never see the
    // machine's TEMP in place of the user's.
    static void Refresh();
    // Refreshes, then runs the command. The working directory is the command's folder when asked.
    static void StartProcessEnvVarsUpdated(CKProcess& process, const std::wstring& command,
                                           const std::wstring& parameters, bool commandFolderAsWorkingDir);
};
