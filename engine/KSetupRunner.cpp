#include "KSetupRunner.h"
#include "KStringHelper.h"
#include "KHttpFileDownload.h"
#include "KFileUtilities.h"
#include "KInstallStatus.h"
#include "KLockHolder.h"
#include "KLog.h"
#include "KMSIHelper.h"
#include "KMethodGuard.h"
#include "KProcessEnvironment.h"
#include "KProgramConfig.h"
#include "KTime.h"
#include <algorithm>

namespace
{
const double kSecondsPerDay = 86400.0;

} // namespace

// m_process is never null: StopInstallation puts a fresh object in its place, so ChildRunning can
// ask it at any time, even before a first child.
CKSetupRunner::CKSetupRunner()
    : CKWorkerThreadHost(L""), m_cancelTime(CKTime::GetUTCTimeAsOleDate()),
      m_process(std::make_unique<CKProcess>())
{
}

// The worker uses the members of this class, so it is stopped here; the base class is destroyed
// only after those members are gone.
CKSetupRunner::~CKSetupRunner()
{
    KLOGGED_BEGIN(L"CKSetupRunner::~CKSetupRunner")
    StopWorkerThread();
    KLOGGED_END
}

// A restart while the worker is active goes through StopInstallation, which drops the queue; on an
// idle runner the programs already added stay. The outcome flags are not reset here: a cancel
// request left from an earlier run makes Pass give up before it starts anything, until
// ClearResults is called.
void CKSetupRunner::Start(bool silent, CKSetupRunnerCallback* callback, bool uninstall)
{
    KMETHOD_BEGIN(L"CKSetupRunner::Start")
    if (IsWorking())
        StopInstallation();
    {
        CKLockHolder hold(&m_lock);
        m_silent = silent;
        m_callback = callback;
        m_uninstall = uninstall;
    }
    StartWorkerThread();
    KMETHOD_END
}

void CKSetupRunner::ClearResults()
{
    KMETHOD_BEGIN(L"CKSetupRunner::ClearResults")
    // Also the handles of the last child: its exit code must not end the next run's first setup.
    StopInstallation();
    {
        CKLockHolder hold(&m_lock);
        m_rebootNeeded = false;
        m_failed = false;
        m_cancelRequested = false;
        m_frontStarted = false;
    }
    // These three are otherwise used by Pass, SetupEndedHelper and Uninstall, so they are reset
    // after the worker was stopped, and without the lock.
    m_setupEnded = false;
    m_removedCode.clear();
    m_removalRepeats = 0;
    KMETHOD_END
}

void CKSetupRunner::AddProgramConfig(CKProgramConfig* program, const std::wstring& setupPathOverride)
{
    KMETHOD_BEGIN(L"CKSetupRunner::AddProgramConfig")
    CKLockHolder hold(&m_lock);
    // The two queues run in parallel: entry n of one belongs to entry n of the other, so they are
    // always pushed, popped and cleared together. The program is borrowed; nothing here deletes
    // it, and it must outlive its place in the queue.
    m_queue.push_back(program);
    m_setupPathOverrides.push_back(setupPathOverride);
    KMETHOD_END
}

void CKSetupRunner::StopInstallation()
{
    KMETHOD_BEGIN(L"CKSetupRunner::StopInstallation")
    StopWorkerThread();
    // Only our handles go: the child itself keeps running.
    m_process = std::make_unique<CKProcess>();
    m_heldPackage.Close();
    CKLockHolder hold(&m_lock);
    m_queue.clear();
    m_setupPathOverrides.clear();
    m_frontStarted = false;
    KMETHOD_END
}

// Only leaves a request for the worker and marks the programs that have not started; they stay in
// the queue. With A, B, C queued and A started, B and C are marked; before A is started, all three
// are. A second call sets the time again, so the wait for the running child begins anew. Returns
// true when nothing was queued.
bool CKSetupRunner::Cancel()
{
    KMETHOD_BEGIN(L"CKSetupRunner::Cancel")
    bool wasEmpty = false;
    std::vector<CKInstallStatus*> canceled;
    {
        CKLockHolder hold(&m_lock);
        m_cancelRequested = true;
        m_cancelTime = CKTime::GetUTCTimeAsOleDate();
        wasEmpty = m_queue.empty();
        // The first program counts as running only once its setup was started.
        for (size_t i = m_frontStarted ? 1 : 0; i < m_queue.size(); ++i)
            if (CKInstallStatus* status = m_queue[i]->GetInstallStatus())
                canceled.push_back(status);
    }
    // The clients are called without the lock.
    for (CKInstallStatus* status : canceled)
    {
        status->SetState(CKInstallStatus::Canceled);
        status->NotifyStateChanged();
    }
    return wasEmpty;
    KMETHOD_END
}

bool CKSetupRunner::HasInstallsInProgress()
{
    KMETHOD_BEGIN(L"CKSetupRunner::HasInstallsInProgress")
    CKLockHolder hold(&m_lock);
    return !m_queue.empty();
    KMETHOD_END
}

// Programs that a cancel left waiting are still queued, so such a run does not count as a success
// even when no setup failed.
bool CKSetupRunner::IsSuccesfull()
{
    KMETHOD_BEGIN(L"CKSetupRunner::IsSuccesfull")
    CKLockHolder hold(&m_lock);
    return m_queue.empty() && !m_failed;
    KMETHOD_END
}

bool CKSetupRunner::IsSilent()
{
    KMETHOD_BEGIN(L"CKSetupRunner::IsSilent")
    CKLockHolder hold(&m_lock);
    return m_silent;
    KMETHOD_END
}

bool CKSetupRunner::IsUninstall()
{
    KMETHOD_BEGIN(L"CKSetupRunner::IsUninstall")
    CKLockHolder hold(&m_lock);
    return m_uninstall;
    KMETHOD_END
}

bool CKSetupRunner::IsRebootNeeded()
{
    KMETHOD_BEGIN(L"CKSetupRunner::IsRebootNeeded")
    CKLockHolder hold(&m_lock);
    return m_rebootNeeded;
    KMETHOD_END
}

CKProgramConfig* CKSetupRunner::GetCurrentProgramConfig()
{
    KMETHOD_BEGIN(L"CKSetupRunner::GetCurrentProgramConfig")
    CKLockHolder hold(&m_lock);
    return m_queue.empty() ? nullptr : m_queue.front();
    KMETHOD_END
}

CKProgramConfig* CKSetupRunner::RemoveCurrentProgramConfig()
{
    KMETHOD_BEGIN(L"CKSetupRunner::RemoveCurrentProgramConfig")
    CKLockHolder hold(&m_lock);
    if (!m_queue.empty())
    {
        m_queue.pop_front();
        m_setupPathOverrides.pop_front();
    }
    // The new front has not been started, so a Cancel arriving now must be able to mark it.
    m_frontStarted = false;
    return m_queue.empty() ? nullptr : m_queue.front();
    KMETHOD_END
}

// A function set in m_installedProductCodes takes the place of the program's own query, for the
// removal as well as for the check after it.
std::vector<std::wstring> CKSetupRunner::InstalledProductCodes(const CKProgramConfig& program) const
{
    KMETHOD_BEGIN(L"CKSetupRunner::InstalledProductCodes")
    return m_installedProductCodes ? m_installedProductCodes(program) : program.GetInstalledProductCodes();
    KMETHOD_END
}

bool CKSetupRunner::ChildRunning() const
{
    KMETHOD_BEGIN(L"CKSetupRunner::ChildRunning")
    // The process handle itself: unlike a search of the process list it cannot confuse a reused id.
    return m_process->IsStarted() && ::WaitForSingleObject(m_process->GetProcessHandle(), 0) == WAIT_TIMEOUT;
    KMETHOD_END
}

// A silent run still uses the interactive arguments when the program is forced visible.
// installPathPassed tells whether the chosen arguments contained [PATH], that is, whether the
// setup was told the install folder.
std::wstring CKSetupRunner::GetCmdLineArguments(CKProgramConfig* program, bool& installPathPassed)
{
    KMETHOD_BEGIN(L"CKSetupRunner::GetCmdLineArguments")
    bool silent = IsSilent();
    std::wstring arguments = silent && !program->IsSilentForcedVisible()
                                 ? program->GetSetupProgArgSilent()
                                 : program->GetSetupProgArgInteractive();
    installPathPassed = ReplaceArgPatterns(arguments, program);
    return arguments;
    KMETHOD_END
}

// [PATH] goes first, so the program's own patterns also apply to text that came in with the
// install path. With the path C:\App, /D=[PATH] becomes /D=C:\App and the result is true; the
// other patterns do not affect the result.
bool CKSetupRunner::ReplaceArgPatterns(std::wstring& arguments, CKProgramConfig* program)
{
    KMETHOD_BEGIN(L"CKSetupRunner::ReplaceArgPatterns")
    const bool pathReplaced = CKStringHelper::ReplaceAll(arguments, L"[PATH]", program->GetInstallPath()) > 0;
    if (const CKProgramConfig::ArgPatterns* patterns = program->GetArgPatterns())
        for (const auto& pattern : *patterns)
            CKStringHelper::ReplaceAll(arguments, pattern.first, pattern.second);
    return pathReplaced;
    KMETHOD_END
}

void CKSetupRunner::Install(CKProgramConfig* program, const std::wstring& setupPathOverride)
{
    KMETHOD_BEGIN(L"CKSetupRunner::Install")
    const std::wstring setupPath =
        setupPathOverride.empty() ? program->GetSetupProgPath() : setupPathOverride;
    // Kept before the checks below can throw, because SetupEndedHelper names this path when it
    // logs the failure.
    m_usedSetupPath = setupPath;
    bool installPathPassed = false;
    const std::wstring arguments = GetCmdLineArguments(program, installPathPassed);
    program->SetInstallPathPassed(installPathPassed);
    if (!CKFileUtilities::FileExists(setupPath))
        throw K_ERROR(KE_INSTALL_FILES_MISSING).AddInfo(L"Filename", setupPath);

    const std::wstring type = program->GetSetupProgType();
    // The type is compared without regard to case, so MSI and msi are the same; anything but msi
    // and exe throws before a process is started, and Pass reports the program as ended.
    const bool msi = _wcsicmp(type.c_str(), L"msi") == 0;
    if (!msi && _wcsicmp(type.c_str(), L"exe") != 0)
        throw K_ERROR(KE_INVALID_SETUP_TYPE).AddInfo(L"Type", type);

    // A downloaded package is run only as it was checked: the handle that hashed it keeps writers
    // and deleters out until the setup has it.
    CKVerifiedFile package;
    const CKChecksums expected(program->GetSha1Checksum(), program->GetSha256Checksum());
    // The order of the conditions counts: the file is opened and hashed here only for a Web
    // program that has a checksum. A mismatch throws, so nothing is started from that file.
    if (program->GetProgramOrigin() == Web && !expected.IsEmpty() && !package.Open(setupPath, expected))
        throw K_ERROR_MSG(L"The setup file does not match its checksum.", KE_INSTALL_FILES_MISSING)
            .AddInfo(L"File", setupPath)
            .AddInfo(L"Expected", expected.Describe())
            .AddInfo(L"Actual", package.GetActual().Describe());
    if (msi)
    {
        InstallMSI(setupPath, arguments);
        // msiexec opens the package only after it has started: keep it locked until the child ends.
        m_heldPackage = std::move(package);
    }
    else if (program->GetProgramOrigin() == Web)
    {
        // A download folder is the user's: a library planted there beside the setup would load into
        // the elevated setup. It runs from a copy in a folder of its own that only administrators
        // may change, removed when the setup has ended.
        if (!package.IsOpen())
            package.Open(setupPath, L"");
        const std::wstring runPath = package.MoveToRunFolder(CKHttpFileDownload::GetDefaultTargetFolder(),
                                                             CKFileUtilities::GetFilenameFromPath(setupPath));
        InstallEXE(runPath, arguments);
        // Handed over only after the start succeeded. If the start throws, the local package is
        // destroyed on the way out; otherwise Pass closes the held one when the child has ended.
        m_heldPackage = std::move(package);
    }
    else
        InstallEXE(setupPath, arguments);
    KMETHOD_END
}

// The child is msiexec itself, so Pass waits for msiexec to end and SetupEndedHelper judges its
// exit code.
void CKSetupRunner::InstallMSI(const std::wstring& setupPath, const std::wstring& arguments)
{
    KMETHOD_BEGIN(L"CKSetupRunner::InstallMSI")
    const std::wstring msiexec = CKMSIHelper::GetMsiExecPath();
    const std::wstring parameters = CKMSIHelper::GetInstallParameters(setupPath, arguments);
    Log(KLOG_DEBUG, L"MSI: %s params: %s\n", msiexec.c_str(), parameters.c_str());
    CKProcessEnvironment::StartProcessEnvVarsUpdated(*m_process, msiexec, parameters, false);
    KMETHOD_END
}

void CKSetupRunner::InstallEXE(const std::wstring& setupPath, const std::wstring& arguments)
{
    KMETHOD_BEGIN(L"CKSetupRunner::InstallEXE")
    CKProcessEnvironment::StartProcessEnvVarsUpdated(*m_process, setupPath, arguments, false);
    KMETHOD_END
}

// Starts the removal of the first installed product only. While others remain, SetupEndedHelper
// keeps the program at the front, and the next Pass comes back here for the next one. False means
// that nothing is installed and no child was started.
bool CKSetupRunner::Uninstall(CKProgramConfig* program)
{
    KMETHOD_BEGIN(L"CKSetupRunner::Uninstall")
    const std::vector<std::wstring> codes = InstalledProductCodes(*program);
    if (codes.empty())
        return false;
    // The count belongs to one product: a different code starts again at 0, while the same code
    // coming round again keeps its count, which is what ends the repetition.
    if (codes.front() != m_removedCode)
        m_removalRepeats = 0;
    m_removedCode = codes.front();
    // A silent removal shows no window and suppresses the restart; otherwise msiexec shows its
    // basic progress window.
    UninstallMSI(codes.front(), IsSilent() ? L"/qn REBOOT=ReallySuppress" : L"/qb");
    return true;
    KMETHOD_END
}

void CKSetupRunner::UninstallMSI(const std::wstring& productCode, const std::wstring& options)
{
    KMETHOD_BEGIN(L"CKSetupRunner::UninstallMSI")
    const std::wstring msiexec = CKMSIHelper::GetMsiExecPath();
    const std::wstring parameters = L"/x " + productCode + L" " + options;
    Log(KLOG_DEBUG, L"MSI: %s params: %s\n", msiexec.c_str(), parameters.c_str());
    m_process->Run(msiexec, parameters, L"");
    KMETHOD_END
}

CKProgramConfig* CKSetupRunner::SetupEndedHelper(CKProgramConfig* program, int exitCode)
{
    KMETHOD_BEGIN(L"CKSetupRunner::SetupEndedHelper")
    bool silent, uninstall;
    CKSetupRunnerCallback* callback;
    {
        CKLockHolder hold(&m_lock);
        silent = m_silent;
        uninstall = m_uninstall;
        callback = m_callback;
    }
    // Only an interactive run can be canceled by its user, and that counts as succeeded, so
    // m_failed stays as it was. Exit code 1602 is thus a cancel in an interactive run and a
    // failure in a silent one.
    const bool canceled = !silent && (exitCode == 1602 || exitCode == -1 || exitCode == 1 || exitCode == 2);
    bool succeeded = exitCode == 0 || exitCode == 3010 || exitCode == 1641 || canceled;
    const bool rebootRequired = exitCode == 3010 || program->IsRebootForced();
    // Asked before the lock is taken: the installer query is slow.
    bool moreProducts = false;
    if (succeeded && uninstall)
    {
        const std::vector<std::wstring> left = InstalledProductCodes(*program);
        // If product P is still listed after its first removal, the count becomes 1 and P is tried
        // again; still listed after the second, it becomes 2 and the program fails. The count
        // grows only when P itself is found, so a program with several products is not stopped by
        // the ones still waiting.
        moreProducts = !left.empty();
        // A removal that reports success while its product stays registered gets one more try, then
        // counts as failed instead of running for ever.
        if (moreProducts && !m_removedCode.empty() &&
            std::find(left.begin(), left.end(), m_removedCode) != left.end() && ++m_removalRepeats > 1)
        {
            Log(KLOG_ERROR, L"Product %s is still registered after its removal.\n", m_removedCode.c_str());
            succeeded = false;
            moreProducts = false;
        }
    }
    if (!moreProducts)
    {
        m_removedCode.clear();
        m_removalRepeats = 0;
    }

    CKProgramConfig* next = program;
    {
        CKLockHolder hold(&m_lock);
        if (rebootRequired)
            m_rebootNeeded = true;
        if (!succeeded)
            m_failed = true;
    }
    // Called outside the block above because it takes the lock itself. While products remain, the
    // program stays at the front and still counts as started.
    if (!moreProducts)
        next = RemoveCurrentProgramConfig();

    // The callback runs without the lock, after the queue was updated. In a removal it is called
    // once for each product that ended, not once for each program.
    const std::wstring id = program->GetProgramID();
    if (callback)
        callback->OnSetupEnded(id, succeeded, rebootRequired, canceled);

    Log(KLOG_DEBUG, L"Setup %s finished with %d ticks of %d (%f).\n", id.c_str(), int(m_ticks),
        int(m_expectedTicks), m_expectedTicks ? double(m_ticks) / double(m_expectedTicks) : 0.0);
    if (!succeeded)
    {
        // Only Install records a setup path, so a removal has no command line to show. The
        // arguments are built again, and the flag they yield is dropped to leave the program's own
        // record alone.
        std::wstring detail;
        if (!uninstall)
        {
            bool passed = false;
            detail = L"Command line used:" + m_usedSetupPath + L" " + GetCmdLineArguments(program, passed);
        }
        Log(KLOG_ERROR, L"Setup failed with exit code %d. %s\n", exitCode, detail.c_str());
    }
    // Tells Pass that this exit code has been dealt with. m_process still holds the ended child,
    // and without the flag the next poll would charge the same code to the next program.
    m_setupEnded = true;
    return next;
    KMETHOD_END
}

void CKSetupRunner::WorkerProc(void*)
{
    KMETHOD_BEGIN(L"CKSetupRunner::WorkerProc")
    // A setup that ends wakes the loop at once: its end, and the next setup's start, need not wait
    // for the rest of the pass. Only a child alive now is waited on, so an end already seen never
    // wakes the loop again.
    while (ContinueWorking(PollInterval, ChildRunning() ? m_process->GetProcessHandle() : nullptr))
    {
        try
        {
            if (!Pass())
                break;
        }
        catch (CKException& e)
        {
            // One failed pass never ends the loop.
            Log(KLOG_ERROR, L"%s\n", e.GetFullDescription().c_str());
        }
    }
    bool canceled;
    CKSetupRunnerCallback* callback;
    {
        CKLockHolder hold(&m_lock);
        canceled = m_cancelRequested;
        callback = m_callback;
    }
    if (canceled && callback)
        callback->OnSetupsCanceled();
    KMETHOD_END
}

// One pass starts at most one child: a running child is only watched, and an ended one is settled
// before the next start. The flags are copied under the lock, so that the callback is called
// without it.
bool CKSetupRunner::Pass()
{
    KMETHOD_BEGIN(L"CKSetupRunner::Pass")
    CKProgramConfig* current = GetCurrentProgramConfig();
    bool cancelRequested;
    double cancelTime;
    CKSetupRunnerCallback* callback;
    bool uninstall;
    {
        CKLockHolder hold(&m_lock);
        cancelRequested = m_cancelRequested;
        cancelTime = m_cancelTime;
        callback = m_callback;
        uninstall = m_uninstall;
    }

    if (ChildRunning())
    {
        if (!current)
            return true;
        ++m_ticks;
        if (callback)
        {
            // Progress is counted in polls. With 200 expected, poll 50 reports 0.25; from poll 200
            // on, or with no expected count, it reports 1.0.
            const double fraction = m_expectedTicks != 0 && m_ticks < m_expectedTicks
                                        ? double(m_ticks) / double(m_expectedTicks)
                                        : 1.0;
            callback->OnSetupProgress(current->GetProgramID(), fraction);
        }
        // OLE dates count in days, so the limit in seconds is divided by 86400: 60 seconds are
        // about 0.0007 days.
        if (cancelRequested &&
            CKTime::GetUTCTimeAsOleDate() > cancelTime + m_cancelTimeLimit / kSecondsPerDay)
        {
            // Abandoned, never ended: the setup may be in a state that must not be interrupted.
            SetupEndedHelper(current, ExitCodeCancelTimeout);
            m_heldPackage.Close();
            return false;
        }
        return true;
    }

    if (!m_setupEnded && m_process->IsStarted() && current)
    {
        // The child has ended and needs the package no longer; it is closed before the callback
        // hears of the end.
        m_heldPackage.Close();
        // The cast turns the exit code 0xFFFFFFFF into -1, the form SetupEndedHelper compares
        // with.
        current = SetupEndedHelper(current, int(m_process->GetExitCode()));
    }

    // The cancel flag and the program to start are read together, so that a program that Cancel
    // marked as canceled is never started.
    std::wstring setupPathOverride;
    {
        CKLockHolder hold(&m_lock);
        if (m_cancelRequested)
            return false;
        current = m_queue.empty() ? nullptr : m_queue.front();
        if (current)
        {
            setupPathOverride = m_setupPathOverrides.front();
            // Set before the start itself: a Cancel from here on leaves this program to the worker
            // and marks only those behind it.
            m_frontStarted = true;
        }
    }
    if (!current)
        return true;

    if (uninstall)
    {
        try
        {
            while (!Uninstall(current))
            {
                // A program with nothing installed is reported as ended, and the loop goes on at
                // once with the program returned, without waiting for the next poll.
                current = SetupEndedHelper(current, ExitCodeStartFailed);
                if (!current)
                    return true;
                // The programs behind a cancel are not touched, not even to find nothing installed.
                CKLockHolder hold(&m_lock);
                if (m_cancelRequested)
                    return false;
                // Removing the previous program cleared the flag. The lock is released at the end
                // of each round, before Uninstall takes it again through IsSilent.
                m_frontStarted = true;
            }
        }
        catch (CKException& e)
        {
            Log(KLOG_ERROR, L"%s\n", e.GetFullDescription().c_str());
            SetupEndedHelper(current, ExitCodeStartFailed);
            return true;
        }
    }
    else
    {
        try
        {
            Install(current, setupPathOverride);
        }
        catch (CKException& e)
        {
            Log(KLOG_ERROR, L"%s\n", e.GetFullDescription().c_str());
            // This sets m_setupEnded, and the return skips the reset below, so the next pass does
            // not judge an earlier child still held in m_process.
            SetupEndedHelper(current, ExitCodeStartFailed);
            return true;
        }
    }

    // Cleared only now: a program that ended in the removal loop above set it, and the child just
    // started must still be seen ending.
    m_setupEnded = false;
    m_ticks = 0;
    const int expected = current->GetSetupProgTickCount();
    // Zero stands for no estimate. A negative count must not reach the cast, since -1 would become
    // 4294967295 and the progress would hardly move.
    m_expectedTicks = expected > 0 ? uint32_t(expected) : 0;
    if (callback)
        callback->OnSetupStarted(current->GetProgramID());
    return true;
    KMETHOD_END
}
