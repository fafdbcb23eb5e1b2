#pragma once
// A program started by a test in a folder of its choice; ended by force if the test leaves it
// running, so that a failed test never leaves a window behind.
#include "KHandle.h"
#include <chrono>
#include <string>
#include <vector>
#include <windows.h>

namespace ktest
{
class TestProgram
{
public:
    static constexpr DWORD StillRunning = 0xFFFFFFFF;

    TestProgram(const std::wstring& exe, const std::wstring& arguments, const std::wstring& folder);
    ~TestProgram();
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;

    bool Started() const { return m_process.valid(); }
    DWORD Id() const { return m_id; }
    // The exit code, or StillRunning after the time.
    DWORD WaitExit(std::chrono::milliseconds timeout) const;
    // The ids of the processes it started that still run.
    std::vector<DWORD> Children() const;

private:
    KHandle m_process;
    DWORD m_id = 0;
};
} // namespace ktest
