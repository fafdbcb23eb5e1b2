/*
 * Starts a program for a test, waits for its exit code, lists its child processes and ends it if
 * it still runs when the object goes. A failed start does not throw: the process handle stays
 * empty, and the other methods check for that.
 */
#include "KTestProgram.h"
#include <tlhelp32.h>

namespace ktest
{
namespace
{
// When a process started; zero when it cannot be asked.
ULONGLONG CreatedAt(HANDLE process)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!process || !GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    // Joins the two halves into one number, so that times compare directly.
    return (ULONGLONG(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}
} // namespace

TestProgram::TestProgram(const std::wstring& exe, const std::wstring& arguments, const std::wstring& folder)
{
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                       &pi))
    {
        m_process.reset(pi.hProcess);
        KHandle thread(pi.hThread);
        m_id = pi.dwProcessId;
    }
}

TestProgram::~TestProgram()
{
    if (m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT)
    {
        // Termination is only requested here, so the wait gives the process up to 10 seconds to be
        // gone; 99 becomes its exit code.
        TerminateProcess(m_process.get(), 99);
        WaitForSingleObject(m_process.get(), 10000);
    }
}

DWORD TestProgram::WaitExit(std::chrono::milliseconds timeout) const
{
    // A program that never started also gives StillRunning, just like one that outlasts the
    // timeout.
    if (!m_process || WaitForSingleObject(m_process.get(), DWORD(timeout.count())) != WAIT_OBJECT_0)
        return StillRunning;
    DWORD code = StillRunning;
    GetExitCodeProcess(m_process.get(), &code);
    return code;
}

std::vector<DWORD> TestProgram::Children() const
{
    std::vector<DWORD> children;
    KFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return children;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry))
    {
        if (entry.th32ParentProcessID != m_id || entry.th32ProcessID == m_id)
            continue;
        // Ids are reused: a process whose parent was an earlier holder of the id started before
        // this program did.
        KHandle child(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        // With this program created at 800, a process from 500 belongs to an earlier holder of the
        // id and is dropped. A child that cannot be opened counts as 0 and is dropped too.
        if (CreatedAt(child.get()) >= CreatedAt(m_process.get()))
            children.push_back(entry.th32ProcessID);
    }
    return children;
}
} // namespace ktest
