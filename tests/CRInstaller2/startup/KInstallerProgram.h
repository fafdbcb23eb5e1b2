#pragma once
// The installer itself started by a test as a user or a deployment tool starts it; ended by force
// if a test leaves it running.
#include "KHandle.h"
#include <chrono>
#include <functional>
#include <string>
#include <vector>
#include <windows.h>

namespace ktest
{
class InstallerProgram
{
public:
    static constexpr DWORD StillRunning = 0xFFFFFFFF;

    InstallerProgram(const std::wstring& folder, const std::wstring& tail);
    ~InstallerProgram();
    InstallerProgram(const InstallerProgram&) = delete;
    InstallerProgram& operator=(const InstallerProgram&) = delete;

    bool Started() const { return m_process.valid(); }
    DWORD Id() const { return m_id; }
    // The exit code, or StillRunning after the time. Messages sent to this thread's windows are
    // handled meanwhile; seen is called on every round.
    DWORD WaitExit(std::chrono::milliseconds timeout, const std::function<void()>& seen = nullptr);

private:
    KHandle m_process;
    DWORD m_id = 0;
};

// The visible top-level windows of a process.
std::vector<HWND> VisibleWindowsOf(DWORD processId);
} // namespace ktest
