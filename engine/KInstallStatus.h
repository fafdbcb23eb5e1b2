#pragma once
#include "KProgramStatusLink.h"
#include <mutex>
#include <string>
#include <vector>
#include <windows.h>

class CKProgramConfig;

// What the engine is doing with one program of the selection list, observed by its row. The row
// owns the record and attaches it to the program configuration the engine works on. Engine threads
// write it and call the clients; the window thread reads it: every field is behind one lock, which
// is never held while a client is called.
class CKInstallStatus : private CKProgramStatusLink
{
public:
    enum State : int
    {
        None = 0,
        ToBeInstalled = 1,
        Downloading = 2,
        Downloaded = 3,
        Installing = 4,
        Installed = 5,
        NotInstalled = 6,
        InstalledEarlier = 7,
        Uninstalling = 8,
        Canceled = 9,
        SetupFailed = 10,
        DownloadFailedHttp = 11,
        DownloadCorrupted = 12,
        FileWriteFailed = 13,
    };

    class CClient
    {
    public:
        virtual void IS_OnStatusChange(CKInstallStatus* status) = 0;
        virtual void IS_OnStatusProgress(CKInstallStatus* status) = 0;

    protected:
        ~CClient() = default;
    };

    CKInstallStatus() = default;
    // Detaches from its program, which would otherwise point at a freed record.
    virtual ~CKInstallStatus();
    CKInstallStatus(const CKInstallStatus&) = delete;
    CKInstallStatus& operator=(const CKInstallStatus&) = delete;

    void AttachProgramConfig(CKProgramConfig* program);
    CKProgramConfig* GetProgramConfig() const;
    void NotifyStateChanged();
    void NotifyProgressChanged();
    // The state of what is installed now: 7 same or newer, 5 any other version, 6 none.
    void RefreshFromInstalledVersion();
    bool IsFinishedState(bool uninstallMode) const;
    bool IsBusy() const;
    void AddClient(CClient* client);
    // Every occurrence; the last entry takes each freed place. Returns once no call to the client is
    // running on another thread (a call on this thread, the client removing itself, may go on), so the
    // client may be destroyed at once. Handles the messages sent to this thread while it waits.
    void RemoveClient(CClient* client);

    // A writer that changes the state notifies afterwards; one that changes only the progress
    // notifies the progress.
    int GetState() const;
    void SetState(int state);
    float GetProgress() const;
    void SetProgress(float progress);
    std::wstring GetText() const;
    void SetText(const std::wstring& text);
    bool IsRebootRequired() const;
    // Only ever set by the engine, never cleared.
    void SetRebootRequired();

private:
    struct Call
    {
        CClient* client;
        DWORD thread;
    };
    template <typename F> void Notify(F call);
    bool IsCalledElsewhere(CClient* client);
    void ProgramConfigDestroyed(CKProgramConfig* program) noexcept override;

    mutable std::mutex m_lock;
    bool m_rebootRequired = false;
    float m_progress = 0.0f;
    int m_state = None;
    std::wstring m_text;
    CKProgramConfig* m_program = nullptr;
    std::vector<CClient*> m_clients;
    std::vector<Call> m_calls; // the calls to clients running now
};
