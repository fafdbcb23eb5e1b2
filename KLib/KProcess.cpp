#include "KProcess.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include <psapi.h>
#include <shlwapi.h>
#include <vector>

namespace
{
const size_t kMaxCommandLine = 1040;
const DWORD kMaxProcessIds = 2048;
const int kStartAttempts = 3;

// A command with a blank that is not quoted would let the platform try every prefix of it
// ("C:\Program.exe" for "C:\Program Files\...").
std::wstring QuotedCommand(const std::wstring& command)
{
    if (command.find(L' ') == std::wstring::npos || (!command.empty() && command[0] == L'"'))
        return command;
    return L"\"" + command + L"\"";
}
} // namespace

void CKProcess::Run(const std::wstring& command, const std::wstring& parameters,
                    const std::wstring& workingDirectory)
{
    KMETHOD_BEGIN(L"CKProcess::Run")
    m_process.reset();
    m_thread.reset();
    m_processId = 0;

    if (!command.empty() && !::PathIsRelativeW(command.c_str()))
    {
        const DWORD attributes = ::GetFileAttributesW(command.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            throw K_SYSTEM_ERROR_CODE(ERROR_FILE_NOT_FOUND).AddInfo(L"File", command);
    }

    std::wstring commandLine = QuotedCommand(command) + L" " + parameters;
    if (commandLine.size() > kMaxCommandLine)
        throw K_ERROR(KE_BUFFER_TOO_SMALL);
    Log(KLOG_DEBUG, L"Running command \"%s\" with parameters \"%s\"\n", command.c_str(), parameters.c_str());

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    for (int attempt = 1;; ++attempt)
    {
        // CreateProcessW may write into the command line.
        std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
        buffer.push_back(L'\0');
        if (::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                             workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &info))
            break;
        // Under load Wine now and then loses a new process in its loader, before any of the child's
        // own code ran; the start then fails with an internal error. Starting it again is safe.
        const DWORD error = ::GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == kStartAttempts)
            throw K_SYSTEM_ERROR_CODE(error);
        Log(KLOG_WARNING, L"Starting \"%s\" failed with an internal error; trying again.\n", command.c_str());
    }
    m_process.reset(info.hProcess);
    m_thread.reset(info.hThread);
    m_processId = info.dwProcessId;
    KMETHOD_END
}

bool CKProcess::IsRunning() const
{
    KMETHOD_BEGIN(L"CKProcess::IsRunning")
    if (!m_process)
        return false;
    std::vector<DWORD> ids(kMaxProcessIds);
    DWORD bytes = 0;
    if (!::EnumProcesses(ids.data(), DWORD(ids.size() * sizeof(DWORD)), &bytes))
        throw K_SYSTEM_ERROR();
    ids.resize(bytes / sizeof(DWORD));
    for (DWORD id : ids)
        if (id == m_processId)
            return true;
    return false;
    KMETHOD_END
}

DWORD CKProcess::GetExitCode() const
{
    KMETHOD_BEGIN(L"CKProcess::GetExitCode")
    if (!m_process)
        throw K_ERROR(KE_PROCESS_NOT_STARTED);
    DWORD code = 0;
    if (!::GetExitCodeProcess(m_process.get(), &code))
        throw K_SYSTEM_ERROR();
    return code;
    KMETHOD_END
}
