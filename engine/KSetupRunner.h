#pragma once
#include "KCOMLock.h"
#include "KProcess.h"
#include "KVerifiedFile.h"
#include "KWorkerThreadHost.h"
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CKProgramConfig;

// Runs the setups of a queue of programs one after another on its own worker thread: msiexec for
// "msi" packages, the package itself for "exe" ones, or msiexec /x per installed product when
// uninstalling. The queue and the flags are shared with the callers' threads under one lock, which
// is never held while a callback runs.
class CKSetupRunner : public CKWorkerThreadHost
{
public:
    class CKSetupRunnerCallback
    {
    public:
        virtual void OnSetupStarted(const std::wstring& programId) = 0;
        virtual void OnSetupEnded(const std::wstring& programId, bool succeeded, bool rebootRequired,
                                  bool canceled) = 0;
        virtual void OnSetupProgress(const std::wstring& programId, double fraction) = 0;
        virtual void OnSetupsCanceled() = 0;

    protected:
        ~CKSetupRunnerCallback() = default;
    };

    static const DWORD PollInterval = 100;           // milliseconds; one tick
    static constexpr double CancelTimeLimit = 900.0; // seconds a running setup may outlive a cancel
    static const int ExitCodeStartFailed = 13;
    static const int ExitCodeCancelTimeout = 1603;

    CKSetupRunner();
    ~CKSetupRunner() override;

    void Start(bool silent, CKSetupRunnerCallback* callback, bool uninstall);
    void AddProgramConfig(CKProgramConfig* program, const std::wstring& setupPathOverride);
    // Forgets the failed, restart and cancel results of an earlier run (stopping it first, which also
    // empties the queue), so that the next Start begins clean; Start alone keeps them.
    void ClearResults();
    // Stops the worker and forgets the queue; a running setup is left running.
    void StopInstallation();
    // True when nothing was queued.
    bool Cancel();
    bool HasInstallsInProgress();
    bool IsSuccesfull();
    bool IsSilent();
    bool IsUninstall();
    bool IsRebootNeeded();

protected:
    void WorkerProc(void* parameter) override;

    void Install(CKProgramConfig* program, const std::wstring& setupPathOverride);
    void InstallMSI(const std::wstring& setupPath, const std::wstring& arguments);
    void InstallEXE(const std::wstring& setupPath, const std::wstring& arguments);
    bool Uninstall(CKProgramConfig* program);
    void UninstallMSI(const std::wstring& productCode, const std::wstring& options);
    std::wstring GetCmdLineArguments(CKProgramConfig* program, bool& installPathPassed);
    bool ReplaceArgPatterns(std::wstring& arguments, CKProgramConfig* program);
    CKProgramConfig* SetupEndedHelper(CKProgramConfig* program, int exitCode);
    CKProgramConfig* GetCurrentProgramConfig();
    CKProgramConfig* RemoveCurrentProgramConfig();

    // Test-only settings: the product always uses CancelTimeLimit and the program's own product list.
    double m_cancelTimeLimit = CancelTimeLimit;
    std::function<std::vector<std::wstring>(const CKProgramConfig&)> m_installedProductCodes;

private:
    // One polling pass; false when the worker is to stop.
    bool Pass();
    bool ChildRunning() const;
    std::vector<std::wstring> InstalledProductCodes(const CKProgramConfig& program) const;

    CKCOMLock m_lock;
    // Guarded by m_lock.
    std::deque<CKProgramConfig*> m_queue;
    std::deque<std::wstring> m_setupPathOverrides;
    bool m_silent = true;
    bool m_uninstall = false;
    CKSetupRunnerCallback* m_callback = nullptr;
    bool m_rebootNeeded = false;
    bool m_failed = false;
    bool m_cancelRequested = false;
    bool m_frontStarted = false; // the first program of the queue was taken up by the worker
    double m_cancelTime;

    // The worker's own.
    std::unique_ptr<CKProcess> m_process;
    CKVerifiedFile m_heldPackage;
    std::wstring m_usedSetupPath;
    uint32_t m_ticks = 0;
    uint32_t m_expectedTicks = 0;
    bool m_setupEnded = false;
    std::wstring m_removedCode; // the product removed last, and how often it was found still there
    int m_removalRepeats = 0;
};
