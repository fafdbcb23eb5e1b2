#pragma once
#include "KChecksums.h"
#include "KHttpFileDownloadInfo.h"
#include "KWorkerThreadHost.h"
#include <deque>
#include <memory>
#include <mutex>

// The build setting of the same name (engine/CMakeLists.txt).
#ifndef KDOWNLOAD_STALL_LIMIT_MS
#define KDOWNLOAD_STALL_LIMIT_MS 60000
#endif

// Fetches files one after another on a worker thread, into a ".part" file first, checks size and
// SHA-1, and gives each its final name. Reuses a file that is already there and still good.
class CKHttpFileDownload : public CKWorkerThreadHost
{
public:
    static constexpr const wchar_t* TempFolderName = L"Valdor Cirrus Update Manager";

    CKHttpFileDownload(const std::wstring& userAgent = CKHTTPClient::UserAgent, bool clientFlag = true);
    ~CKHttpFileDownload() override;

    // The returned object stays valid at least until its end was reported.
    CKHttpFileDownloadInfo* StartDownload(const std::wstring& url, int64_t expectedSize,
                                          const CKChecksums& expected, CKHttpFileDownloadCallback* callback,
                                          const std::wstring& subfolder = L"",
                                          const std::wstring& targetFolder = L"",
                                          const std::wstring& fileName = L"");
    // Waits for the end; on any failure the path stays empty.
    void Download(const std::wstring& url, std::wstring& targetPath, std::wstring& contentType,
                  int64_t expectedSize = 0, const CKChecksums& expected = CKChecksums(),
                  const std::wstring& subfolder = L"", const std::wstring& targetFolder = L"",
                  const std::wstring& fileName = L"");
    // Stops the worker and reports every pending download as cancelled.
    void Cancel();

    // The download folder in the user's temporary folder.
    static std::wstring GetDefaultTargetFolder();
    // A file or folder name taken from outside must name one entry inside the target folder.
    static void CheckEntryName(const std::wstring& name, const wchar_t* label);
    static std::wstring FileNameFromURL(const std::wstring& url);
    static void DeleteFileIgnoreErrors(const std::wstring& path);

    // How long the worker waits between looks at a running download; shortened by tests of cancel.
    static constexpr DWORD PollInterval = 100;
    // A server that stops sending ends the download with an error after this many milliseconds
    // without a byte (the platform's receive time-out); applies to downloads started afterwards.
    void SetStallLimit(DWORD milliseconds) { m_stallLimit = milliseconds; }
    // A body that grows past this many bytes ends the download as a size mismatch at its first
    // extra byte; 0: no limit but the expected size. Applies to downloads started afterwards.
    void SetSizeLimit(int64_t bytes) { m_sizeLimit = bytes; }
    // Test seam: given to downloads started afterwards (see CKHttpFileDownloadInfo::EndHook).
    void SetEndHook(CKHttpFileDownloadInfo::EndHook hook) { m_endHook = std::move(hook); }
    // Icons on the window thread: a stalled server must not hold the wizard for a minute.
    static constexpr DWORD IconReceiveTimeout = 30000;
    // An icon that has not arrived whole within this time is not waited for, however it trickles.
    static constexpr DWORD IconDeadline = 15000;
    // No icon is larger; a server that sends more is cut off.
    static constexpr int64_t IconSizeLimit = 1 << 20;
    // The folder of the icons, inside the download folder.
    static constexpr const wchar_t* IconFolderName = L"icons";

protected:
    void WorkerProc(void* parameter) override;

private:
    // Returns false when the download was cancelled and stays in the list.
    bool Process(CKHttpFileDownloadInfo& info);
    bool IsReusable(CKHttpFileDownloadInfo& info);

    std::wstring m_verb = L"GET";
    std::wstring m_userAgent;
    bool m_clientFlag;
    DWORD m_stallLimit = KDOWNLOAD_STALL_LIMIT_MS;
    int64_t m_sizeLimit = 0;
    CKHttpFileDownloadInfo::EndHook m_endHook;
    std::mutex m_lock;
    std::deque<std::unique_ptr<CKHttpFileDownloadInfo>> m_pending;
    // Cancelled from inside a receiver; released by a later Cancel from elsewhere or the destructor.
    std::deque<std::unique_ptr<CKHttpFileDownloadInfo>> m_retired;
    bool m_workerActive = false;
};

class CKProgramConfig;

// Downloads an icon or similar file of a web program into a new file of its own in the temporary
// folder, within the deadline and the size limit; the fallback on any failure or for a program from
// the media. Waits on the calling (window) thread, handling the messages sent to it.
std::wstring DownloadToTempFile(const std::wstring& url, const CKProgramConfig& program,
                                const std::wstring& fallbackPath,
                                DWORD receiveTimeout = CKHttpFileDownload::IconReceiveTimeout,
                                DWORD deadline = CKHttpFileDownload::IconDeadline,
                                int64_t sizeLimit = CKHttpFileDownload::IconSizeLimit);
