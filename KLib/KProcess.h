#pragma once
#include "KHandle.h"
#include <string>
#include <windows.h>

// An external program started without a console window.
class CKProcess
{
public:
    CKProcess() = default;
    virtual ~CKProcess() = default;
    CKProcess(const CKProcess&) = delete;
    CKProcess& operator=(const CKProcess&) = delete;

    // The command line is the command, a space and the parameters; quoting the parameters is the
    // caller's business. An empty working directory keeps the caller's.
    void Run(const std::wstring& command, const std::wstring& parameters,
             const std::wstring& workingDirectory);
    bool IsRunning() const;
    // STILL_ACTIVE (259) while the process runs.
    DWORD GetExitCode() const;
    bool IsStarted() const { return m_process.valid(); }
    DWORD GetProcessId() const { return m_processId; }
    HANDLE GetProcessHandle() const { return m_process.get(); }

private:
    KHandle m_process;
    KHandle m_thread;
    DWORD m_processId = 0;
};
