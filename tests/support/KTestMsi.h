#pragma once
// Installing test packages (built with make_msi.py) into the test prefix. Header only: suites that
// include it link the config library.
#include "KHandle.h"
#include "KMSIHelper.h"
#include <string>

namespace ktest
{
// Holds the prefix-wide lock that keeps msiexec runs of parallel test processes apart.
class MsiLock
{
public:
    MsiLock() : m_mutex(::CreateMutexW(nullptr, FALSE, L"KTestMsiExecLock"))
    {
        if (m_mutex)
            ::WaitForSingleObject(m_mutex.get(), INFINITE); // an abandoned lock is ours as well
    }
    ~MsiLock()
    {
        if (m_mutex)
            ::ReleaseMutex(m_mutex.get());
    }
    MsiLock(const MsiLock&) = delete;
    MsiLock& operator=(const MsiLock&) = delete;

private:
    KHandle m_mutex;
};

inline unsigned long MsiExec(const std::wstring& parameters)
{
    MsiLock lock;
    return CKMSIHelper::RunMsiExec(parameters);
}

// Installs a package silently into installDir on construction and removes the product again on
// destruction (or earlier with Remove).
class InstalledMsi
{
public:
    InstalledMsi(const std::wstring& package, const std::wstring& productCode, const std::wstring& installDir,
                 const std::wstring& properties = L"")
        : m_productCode(productCode)
    {
        m_installExit = MsiExec(
            CKMSIHelper::GetInstallParameters(package, L"/qn INSTALLDIR=\"" + installDir + L"\"" +
                                                           (properties.empty() ? L"" : L" " + properties)));
    }
    ~InstalledMsi()
    {
        try
        {
            Remove();
        }
        catch (...)
        {
        }
    }
    InstalledMsi(const InstalledMsi&) = delete;
    InstalledMsi& operator=(const InstalledMsi&) = delete;

    unsigned long InstallExitCode() const { return m_installExit; }
    unsigned long Remove()
    {
        if (m_removed)
            return 0;
        m_removed = true;
        return MsiExec(CKMSIHelper::GetUninstallParameters(m_productCode, true));
    }

private:
    std::wstring m_productCode;
    unsigned long m_installExit = 0;
    bool m_removed = false;
};
} // namespace ktest
