/*
 * Takes a list of programs through download and setup, driven by callbacks once Start has set
 * things going. When a download ends, ScheduleForInstall hands the programs that are ready to the
 * runner and StartDownloads begins the next download; when a setup ends, its entry is closed.
 * Callbacks find their entry by list index, update the program's status record and, on an end,
 * check whether the whole run is over. The list, the map and the flags are shared under m_lock, a
 * std::mutex that one thread must not lock twice, so helpers such as StatusOf and IsFinished are
 * called with it released.
 */
#include "KSoftwareInstaller.h"
#include "KChecksums.h"
#include "KFileUtilities.h"
#include "KInstallStatus.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KProgramConfig.h"

// The adapter only stores the reference to this object, which is still being built here; it is
// first used when a download starts.
CKSoftwareInstaller::CKSoftwareInstaller()
    : m_download(CKHTTPClient::UserAgent, true), m_downloadAdapter(*this)
{
}

CKSoftwareInstaller::~CKSoftwareInstaller()
{
    KLOGGED_BEGIN(L"CKSoftwareInstaller::~CKSoftwareInstaller")
    // Both workers call back into this object: stop them before anything of it goes away.
    m_download.Cancel();
    m_runner.StopInstallation();
    KLOGGED_END
}

// Gives null for an index outside the list and then leaves *program untouched, so callers set it
// to null first and use it only behind the status check. The lock covers the lookup alone; the
// record is changed after its release.
CKInstallStatus* CKSoftwareInstaller::StatusOf(int index, CKProgramConfig** program)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (index < 0 || size_t(index) >= m_programs.size())
        return nullptr;
    if (program)
        *program = m_programs[size_t(index)].program;
    return m_programs[size_t(index)].program->GetInstallStatus();
}

// The position in the list becomes the index that the download and install callbacks use. A
// program whose ID is already listed is refused with false, and its entry and status stay as they
// are. The pointer must not be null, and only the pointer is kept, so the program has to outlive
// the run.
bool CKSoftwareInstaller::AddProgramConfig(CKProgramConfig* program)
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::AddProgramConfig")
    const std::wstring id = program->GetProgramID();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_indexById.count(id))
            return false;
        // Programs of Media origin can go to the runner at once; those of any other origin wait
        // for a download first.
        int state = program->GetProgramOrigin() != Media ? WaitingForDownload : Ready;
        m_programs.push_back(Entry{program, L"", state});
        m_indexById[id] = int(m_programs.size() - 1);
    }
    if (CKInstallStatus* status = program->GetInstallStatus())
        status->SetState(CKInstallStatus::ToBeInstalled);
    return true;
    KMETHOD_END
}

// Has to come before OnDownloadFinished for the same index, because that call may hand the entry
// to the runner with whatever path it holds by then. An index outside the list is ignored.
void CKSoftwareInstaller::SetDownloadedPath(int index, const std::wstring& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (index >= 0 && size_t(index) < m_programs.size())
        m_programs[size_t(index)].downloadedPath = path;
}

// When uninstalling, every program goes straight to the runner with an empty path and nothing is
// downloaded; the schedule states then stay as they are until OnSetupEnded.
void CKSoftwareInstaller::Start(bool silent, bool uninstall)
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::Start")
    // A run after an earlier one (the custom install, then the main run) starts from clean results.
    m_runner.StopInstallation();
    m_runner.ClearResults();
    std::vector<CKProgramConfig*> programs;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A leftover m_canceled would make StartDownloads return at once, and a leftover
        // m_finishTold would keep the end of this run from being told.
        m_canceled = false;
        m_finishTold = false;
        // Only the pointers are copied under the lock, since the loop below calls the runner and
        // notifies listeners.
        for (const Entry& e : m_programs)
            programs.push_back(e.program);
    }
    for (CKProgramConfig* program : programs)
    {
        if (uninstall)
            m_runner.AddProgramConfig(program, L"");
        if (CKInstallStatus* status = program->GetInstallStatus())
        {
            status->SetProgress(0.0f);
            status->NotifyStateChanged();
        }
    }
    if (!uninstall)
    {
        ScheduleForInstall();
        StartDownloads();
    }
    // Starts with what is queued by now; packages still to be downloaded are added later, from
    // OnDownloadFinished.
    m_runner.Start(silent, this, uninstall);
    KMETHOD_END
}

// With the states Ready, WaitingForDownload, Ready only the first program is handed over. Once the
// second has become Ready, the next call passes on the second and the third together.
void CKSoftwareInstaller::ScheduleForInstall()
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::ScheduleForInstall")
    std::vector<std::pair<CKProgramConfig*, std::wstring>> handOver;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (Entry& e : m_programs)
        {
            // A waiting program blocks all behind it, which keeps the list order. One in
            // DownloadFailed does not: it is skipped below and later ones go on.
            if (e.state == WaitingForDownload)
                break;
            if (e.state != Ready)
                continue;
            // Marked under the same lock that found it Ready, so a call from another thread cannot
            // hand it over a second time.
            e.state = HandedOver;
            handOver.emplace_back(e.program, e.downloadedPath);
        }
    }
    for (const auto& [program, path] : handOver)
        m_runner.AddProgramConfig(program, path);
    KMETHOD_END
}

// Takes the first program still waiting and starts at most one download itself; OnDownloadFinished
// calls here again for the next. A program that fails before its download begins takes the same
// route, so calls can nest, but each such pass moves one entry to DownloadFailed and the nesting
// ends with the list.
void CKSoftwareInstaller::StartDownloads()
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::StartDownloads")
    int index = -1;
    CKProgramConfig* program = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_canceled)
            return;
        for (size_t i = 0; i < m_programs.size(); ++i)
            if (m_programs[i].state == WaitingForDownload)
            {
                index = int(i);
                program = m_programs[i].program;
                break;
            }
    }
    if (index < 0)
        return;
    // The adapter reports under this index, so it must be set before StartDownload can lead to a
    // callback.
    m_downloadAdapter.SetIndex(index);
    OnDownloadStarted(index);
    // A package from the net is run only when its checksum can be verified.
    const CKChecksums checksums(program->GetSha1Checksum(), program->GetSha256Checksum());
    if (checksums.IsEmpty())
    {
        Log(KLOG_ERROR, L"The package of %s has no checksum to verify; it is not installed.\n",
            program->GetProgramID().c_str());
        // Reported like any finished download, so that the entry stops waiting, the programs
        // behind it go on and the end of the run is checked.
        OnDownloadFinished(index, KDL_CHECKSUM_MISMATCH);
        return;
    }
    const std::wstring url = program->GetSetupProgPath(), id = program->GetProgramID();
    try
    {
        if (CKInstallStatus* status = program->GetInstallStatus())
            status->SetText(CKFileUtilities::ConcatPathname(
                CKFileUtilities::ConcatPathname(CKHttpFileDownload::GetDefaultTargetFolder(), id),
                CKHttpFileDownload::FileNameFromURL(url)));
        m_download.StartDownload(url, program->GetFileSize(), checksums, &m_downloadAdapter, id);
    }
    catch (const CKException& e)
    {
        Log(KLOG_ERROR, L"%s", e.GetFullDescription().c_str());
        // Turns the exception into an ordinary failed download; without it the entry would keep
        // waiting and hold back all behind it.
        m_downloadAdapter.ErrorOccured(e);
        return;
    }
    // A Cancel that came in meanwhile may have emptied the download list before this one was added:
    // it must not run, and its program ends as cancelled even when the run's list is gone.
    bool canceled;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        canceled = m_canceled;
    }
    if (canceled)
    {
        m_download.Cancel();
        // Only a record still in Downloading is changed, so an end already reported by the
        // callback is kept.
        if (CKInstallStatus* status = program->GetInstallStatus())
            if (status->GetState() == CKInstallStatus::Downloading)
            {
                status->SetState(CKInstallStatus::Canceled);
                status->NotifyStateChanged();
            }
    }
    KMETHOD_END
}

void CKSoftwareInstaller::OnDownloadStarted(int index)
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::OnDownloadStarted")
    Log(KLOG_DEBUG, L"Download %d started\n", index);
    if (CKInstallStatus* status = StatusOf(index))
    {
        status->SetState(CKInstallStatus::Downloading);
        status->SetProgress(0.0f);
        status->NotifyStateChanged();
    }
    KMETHOD_END
}

void CKSoftwareInstaller::OnDownloadProgress(int index, int64_t received)
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::OnDownloadProgress")
    CKProgramConfig* program = nullptr;
    if (CKInstallStatus* status = StatusOf(index, &program))
    {
        double size = double(program->GetFileSize());
        // Measured against the size in the program's configuration. 50 of 200 bytes gives 0.25, a
        // size of 0 gives 0, and 250 of 200 bytes is cut to 1 below.
        double fraction = size > 0 ? double(received) / size : 0.0;
        status->SetProgress(float(fraction < 0 ? 0 : fraction > 1 ? 1 : fraction));
        status->NotifyProgressChanged();
    }
    KMETHOD_END
}

void CKSoftwareInstaller::OnDownloadFinished(int index, int result)
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::OnDownloadFinished")
    Log(KLOG_DEBUG, L"Download %d finished with status %d.\n", index, result);
    bool canceled;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (index < 0 || size_t(index) >= m_programs.size())
            return;
        Entry& e = m_programs[size_t(index)];
        // Only a waiting entry moves on, so a repeated report cannot pull back a program already
        // handed over. Any result but KDL_OK, a cancel included, becomes DownloadFailed and counts
        // as ended.
        if (e.state == WaitingForDownload)
            e.state = result == KDL_OK ? Ready : DownloadFailed;
        canceled = m_canceled;
    }
    if (CKInstallStatus* status = StatusOf(index))
    {
        switch (result)
        {
        case KDL_OK:
            status->SetState(CKInstallStatus::Downloaded);
            status->SetProgress(1.0f);
            break;
        case KDL_CANCELLED:
            status->SetState(CKInstallStatus::Canceled);
            break;
        case KDL_CHECKSUM_MISMATCH:
        case KDL_SIZE_MISMATCH:
            status->SetState(CKInstallStatus::DownloadCorrupted);
            status->SetProgress(1.0f);
            break;
        case KDL_HTTP_STATUS:
            status->SetState(CKInstallStatus::DownloadFailedHttp);
            break;
        case KDL_WRITE_FAILED:
            status->SetState(CKInstallStatus::FileWriteFailed);
            break;
        default:
            status->SetState(CKInstallStatus::SetupFailed);
            break;
        }
        status->NotifyStateChanged();
    }
    // A failed download can unblock the programs behind it just as a good one can, so both steps
    // follow either result. After a cancel nothing new is begun.
    if (!canceled)
    {
        ScheduleForInstall();
        StartDownloads();
    }
    int ignored;
    // After a good download the setup is still to come, and OnSetupEnded makes this check. A
    // failed one may be the last event of the run.
    if (result != KDL_OK && IsFinished(ignored))
        OnFinished();
    KMETHOD_END
}

void CKSoftwareInstaller::OnInstallStarted(int index)
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::OnInstallStarted")
    CKProgramConfig* program = nullptr;
    if (CKInstallStatus* status = StatusOf(index, &program))
    {
        bool uninstall = m_runner.IsUninstall();
        status->SetState(uninstall ? CKInstallStatus::Uninstalling : CKInstallStatus::Installing);
        // The empty text replaces the download target that StartDownloads may have left in the
        // record.
        status->SetText(!uninstall && program->IsInstallPathPassed() ? program->GetInstallPath() : L"");
        status->SetProgress(0.0f);
        status->NotifyStateChanged();
    }
    Log(KLOG_DEBUG, L"Installation %d started\n", index);
    KMETHOD_END
}

void CKSoftwareInstaller::OnInstallFinished(int index, bool succeeded, bool rebootRequired, bool canceled)
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::OnInstallFinished")
    CKProgramConfig* program = nullptr;
    if (CKInstallStatus* status = StatusOf(index, &program))
    {
        if (succeeded)
        {
            // Looks at what is installed now, which serves both directions: a successful uninstall
            // gives NotInstalled, and an install gives Installed, or InstalledEarlier if it was
            // cancelled and the program is there all the same.
            bool installed = program->IsAnyVerInstalled();
            status->SetState(!installed ? CKInstallStatus::NotInstalled
                             : canceled ? CKInstallStatus::InstalledEarlier
                                        : CKInstallStatus::Installed);
        }
        else
            status->SetState(CKInstallStatus::SetupFailed);
        status->SetProgress(1.0f);
        if (rebootRequired)
            status->SetRebootRequired();
        status->NotifyStateChanged();
    }
    Log(KLOG_DEBUG, L"Installation %d finished, failed? %d, reboot? %d\n", index, int(!succeeded),
        int(rebootRequired));
    KMETHOD_END
}

void CKSoftwareInstaller::OnInstallProgress(int index, double fraction)
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::OnInstallProgress")
    if (CKInstallStatus* status = StatusOf(index))
    {
        status->SetProgress(float(fraction));
        status->NotifyProgressChanged();
    }
    KMETHOD_END
}

void CKSoftwareInstaller::OnFinished(int& result)
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::OnFinished")
    Log(KLOG_DEBUG, L"All installs completed. Result %d\n", result);
    KMETHOD_END
}

// The runner names programs by ID, the list by index. An ID no longer listed, as after OnFinished
// or Clear, gives -1 and the event is dropped.
void CKSoftwareInstaller::OnSetupStarted(const std::wstring& programId)
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::OnSetupStarted")
    int index = GetProgramConfigIndexByID(programId);
    if (index >= 0)
        OnInstallStarted(index);
    KMETHOD_END
}

void CKSoftwareInstaller::OnSetupProgress(const std::wstring& programId, double fraction)
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::OnSetupProgress")
    int index = GetProgramConfigIndexByID(programId);
    if (index >= 0)
        OnInstallProgress(index, fraction);
    KMETHOD_END
}

void CKSoftwareInstaller::OnSetupEnded(const std::wstring& programId, bool succeeded, bool rebootRequired,
                                       bool canceled)
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::OnSetupEnded")
    int index = GetProgramConfigIndexByID(programId);
    if (index < 0)
        return;
    // The record is written before the entry becomes SetupEnded, so whoever finds the run finished
    // also finds this status complete.
    OnInstallFinished(index, succeeded, rebootRequired, canceled);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The lock was released after the lookup and the list may have been cleared since, so the
        // index is checked again.
        if (size_t(index) < m_programs.size())
            m_programs[size_t(index)].state = SetupEnded;
    }
    int ignored;
    if (IsFinished(ignored))
        OnFinished();
    KMETHOD_END
}

// Ends the run without asking AllProgramsEnded, because a cancel can leave entries that never
// reach an end state.
void CKSoftwareInstaller::OnSetupsCanceled()
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::OnSetupsCanceled")
    OnFinished();
    KMETHOD_END
}

// A failure outranks a needed reboot: a run with both gives ResultFailed.
int CKSoftwareInstaller::ComputeResult()
{
    if (!m_runner.IsSuccesfull())
        return ResultFailed;
    return m_runner.IsRebootNeeded() ? ResultReboot : ResultSucceeded;
}

void CKSoftwareInstaller::OnFinished()
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::OnFinished")
    {
        // Told once per run, whichever thread gets here first. The list goes before the end is told:
        // whoever hears of it may add the programs of the next run while this thread is still here.
        std::lock_guard<std::mutex> lock(m_lock);
        // IsFinished is true for an empty list too, so callers can arrive here again after the
        // end; this test turns them away.
        if (m_programs.empty() || m_finishTold)
            return;
        m_finishTold = true;
        m_programs.clear();
        m_indexById.clear();
    }
    int result = ComputeResult();
    OnFinished(result);
    KMETHOD_END
}

bool CKSoftwareInstaller::Cancel()
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::Cancel")
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Set before the download is cancelled, because the OnDownloadFinished that may follow
        // would otherwise start the next one.
        m_canceled = true;
    }
    m_download.Cancel();
    bool nothingQueued = m_runner.Cancel();
    std::vector<CKInstallStatus*> waiting;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Only programs not yet begun are collected; one being downloaded or set up gets its state
        // from its own callbacks. The notices wait until the lock is released.
        for (const Entry& e : m_programs)
            if (CKInstallStatus* status = e.program->GetInstallStatus())
                if (status->GetState() == CKInstallStatus::ToBeInstalled)
                    waiting.push_back(status);
    }
    for (CKInstallStatus* status : waiting)
    {
        status->SetState(CKInstallStatus::Canceled);
        status->NotifyStateChanged();
    }
    // With nothing queued no setup callback will come to end the run, so it is told here.
    if (nothingQueued)
        OnFinished();
    return nothingQueued;
    KMETHOD_END
}

// The list goes last, so that an end reported while the workers are being stopped still finds its
// entry.
void CKSoftwareInstaller::Clear()
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::Clear")
    m_download.Cancel();
    m_runner.StopInstallation();
    ClearProgramConfigs();
    KMETHOD_END
}

// The map holds positions in the list, so both are cleared together; a leftover ID would make
// AddProgramConfig refuse that program.
void CKSoftwareInstaller::ClearProgramConfigs()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_programs.clear();
    m_indexById.clear();
}

// True for an empty list. HandedOver is no end, as that setup may still be queued or running.
bool CKSoftwareInstaller::AllProgramsEnded()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const Entry& e : m_programs)
        if (e.state != DownloadFailed && e.state != SetupEnded)
            return false;
    return true;
}

// The result is written only when the answer is true.
bool CKSoftwareInstaller::IsFinished(int& result)
{
    KMETHOD_BEGIN(L"CKSoftwareInstaller::IsFinished")
    if (!AllProgramsEnded())
        return false;
    result = ComputeResult();
    return true;
    KMETHOD_END
}

int CKSoftwareInstaller::GetProgramConfigIndexByID(const std::wstring& id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_indexById.find(id);
    return it == m_indexById.end() ? -1 : it->second;
}

CKProgramConfig* CKSoftwareInstaller::GetProgramConfig(int index)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return index >= 0 && size_t(index) < m_programs.size() ? m_programs[size_t(index)].program : nullptr;
}

// Gives -1 for an index outside the list, since 0 is already HandedOver.
int CKSoftwareInstaller::GetScheduleState(int index)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return index >= 0 && size_t(index) < m_programs.size() ? m_programs[size_t(index)].state : -1;
}
