#pragma once
#include "KHttpFileDownload.h"
#include "KSetupRunner.h"
#include "KSoftwareInstallerDownload.h"
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CKProgramConfig;
class CKInstallStatus;

// Turns a selection of programs into installed (or removed) software: downloads the packages of web
// programs one at a time, hands every program to the setup runner strictly in list order as soon as
// it and all before it are ready, keeps each program's install status record, and tells the user
// interface through the virtual operations below (an override calls the base first).
class CKSoftwareInstaller : public CKSetupRunner::CKSetupRunnerCallback
{
public:
    enum ScheduleState : int
    {
        HandedOver = 0,
        Ready = 1,
        WaitingForDownload = 3,
        DownloadFailed = 4,
        SetupEnded = 6,
    };
    enum Result : int
    {
        ResultSucceeded = 0,
        ResultReboot = 1,
        ResultFailed = 3,
    };

    CKSoftwareInstaller();

    void OnSetupStarted(const std::wstring& programId) override;
    void OnSetupEnded(const std::wstring& programId, bool succeeded, bool rebootRequired, bool canceled) override;
    void OnSetupProgress(const std::wstring& programId, double fraction) override;
    void OnSetupsCanceled() override;
    virtual ~CKSoftwareInstaller();
    virtual void OnDownloadStarted(int index);
    virtual void OnDownloadFinished(int index, int result);
    virtual void OnDownloadProgress(int index, int64_t received);
    virtual void OnInstallStarted(int index);
    virtual void OnInstallFinished(int index, bool succeeded, bool rebootRequired, bool canceled);
    virtual void OnInstallProgress(int index, double fraction);
    virtual void OnFinished(int& result);

    bool AddProgramConfig(CKProgramConfig* program);
    void Start(bool silent, bool uninstall);
    // True when no setup was queued (the end is then told at once).
    bool Cancel();
    void Clear();
    void ClearProgramConfigs();
    bool AllProgramsEnded();
    bool IsFinished(int& result);
    int GetProgramConfigIndexByID(const std::wstring& id);
    CKProgramConfig* GetProgramConfig(int index);
    int GetScheduleState(int index);

    // The download adapter records where a package landed before it reports the end.
    void SetDownloadedPath(int index, const std::wstring& path);

protected:
    void ScheduleForInstall();
    void StartDownloads();
    void OnFinished();

    CKSetupRunner& GetSetupRunner() { return m_runner; }

private:
    struct Entry
    {
        CKProgramConfig* program;
        std::wstring downloadedPath;
        int state;
    };
    int ComputeResult();
    CKInstallStatus* StatusOf(int index, CKProgramConfig** program = nullptr);

    CKHttpFileDownload m_download;
    CKSoftwareInstallerDownload m_downloadAdapter;
    CKSetupRunner m_runner;
    std::mutex m_lock; // the list, the map and the flags; never held while calling out
    std::vector<Entry> m_programs;
    std::map<std::wstring, int> m_indexById;
    bool m_canceled = false;
    bool m_finishTold = false;
};
