#pragma once
#include <string>
#include <vector>

class CKProgramConfig;

// What the engine is doing with one program of the selection list, observed by its row. The row
// owns the record and attaches it to the program configuration the engine works on.
class CKInstallStatus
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
    CKProgramConfig* GetProgramConfig() const { return m_program; }
    void NotifyStateChanged();
    void NotifyProgressChanged();
    // The state of what is installed now: 7 same or newer, 5 any other version, 6 none.
    void RefreshFromInstalledVersion();
    bool IsFinishedState(bool uninstallMode) const;
    bool IsBusy() const;
    void AddClient(CClient* client);
    // Every occurrence; the last entry takes each freed place.
    void RemoveClient(CClient* client);

    // Written directly by the engine and the rows; a writer notifies afterwards.
    bool m_rebootRequired = false;
    float m_progress = 0.0f;
    int m_state = None;
    std::wstring m_text;

private:
    CKProgramConfig* m_program = nullptr;
    std::vector<CClient*> m_clients;
};
