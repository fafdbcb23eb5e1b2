#include "KHttpFileDownload.h"
#include "KFileUtilities.h"
#include "KHTTPRequest.h"
#include "KLog.h"
#include "KMessageWait.h"
#include "KMethodGuard.h"
#include "KProgramConfig.h"
#include "KStringHelper.h"
#include "KTime.h"
#include "KURLHelpers.h"
#include <objbase.h>

namespace
{
// Waits for the end of one synchronous download.
class CSyncCallBack : public CKHttpFileDownloadCallback
{
public:
    CSyncCallBack() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    void ErrorOccured(const CKException&) override { SetEvent(m_event.get()); }
    void DownloadProgress(int64_t, int64_t) override {}
    void DownloadFinished(int result, const std::wstring& path, int, const std::wstring& contentType) override
    {
        if (result == KDL_OK)
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_path = path;
            m_contentType = contentType;
        }
        SetEvent(m_event.get());
    }
    // False when the time ran out (the path is then empty).
    bool WaitForReady(std::wstring& path, std::wstring& contentType, DWORD milliseconds = INFINITE)
    {
        // The icons of the program list are fetched on the window thread.
        const bool ended = CKMessageWait::Wait(m_event.get(), milliseconds) == WAIT_OBJECT_0;
        std::lock_guard<std::mutex> lock(m_lock);
        path = ended ? m_path : std::wstring();
        contentType = ended ? m_contentType : std::wstring();
        return ended;
    }

private:
    KHandle m_event;
    std::mutex m_lock;
    std::wstring m_path, m_contentType;
};
} // namespace

CKHttpFileDownload::CKHttpFileDownload(const std::wstring& userAgent, bool clientFlag)
    : m_userAgent(userAgent), m_clientFlag(clientFlag)
{
}

CKHttpFileDownload::~CKHttpFileDownload()
{
    KLOGGED_BEGIN(L"CKHttpFileDownload::~CKHttpFileDownload")
    Cancel();
    std::lock_guard<std::mutex> lock(m_lock);
    m_retired.clear();
    KLOGGED_END
}

std::wstring CKHttpFileDownload::GetDefaultTargetFolder()
{
    KMETHOD_BEGIN(L"CKHttpFileDownload::GetDefaultTargetFolder")
    return CKFileUtilities::ConcatPathname(CKFileUtilities::GetTempDirectory(), TempFolderName);
    KMETHOD_END
}

void CKHttpFileDownload::CheckEntryName(const std::wstring& name, const wchar_t* label)
{
    KMETHOD_BEGIN(L"CKHttpFileDownload::CheckEntryName")
    // One entry of the folder: not the folder itself nor its parent, and no separator.
    bool bad = name.empty() || name == L"." || name == L".." ||
               name.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos;
    if (bad)
        throw K_ERROR(KE_INVALID_PARAMETER).AddInfo(label, name);
    KMETHOD_END
}

std::wstring CKHttpFileDownload::FileNameFromURL(const std::wstring& url)
{
    KMETHOD_BEGIN(L"CKHttpFileDownload::FileNameFromURL")
    // A query or fragment is not part of the file's name.
    const std::wstring path = url.substr(0, url.find_first_of(L"?#"));
    size_t slash = path.find_last_of(L'/');
    return URLDecode(slash == std::wstring::npos ? path : path.substr(slash + 1));
    KMETHOD_END
}

void CKHttpFileDownload::DeleteFileIgnoreErrors(const std::wstring& path)
{
    try
    {
        if (CKFileUtilities::FileExists(path))
            CKFileUtilities::DeleteFileW(path, true);
    }
    catch (...)
    {
    }
}

CKHttpFileDownloadInfo* CKHttpFileDownload::StartDownload(const std::wstring& url, int64_t expectedSize,
                                                          const CKChecksums& expected,
                                                          CKHttpFileDownloadCallback* callback,
                                                          const std::wstring& subfolder,
                                                          const std::wstring& targetFolder,
                                                          const std::wstring& fileName)
{
    KMETHOD_BEGIN(L"CKHttpFileDownload::StartDownload")
    auto info = std::make_unique<CKHttpFileDownloadInfo>();
    info->m_targetFolder = targetFolder.empty() ? GetDefaultTargetFolder() : targetFolder;
    if (!subfolder.empty())
    {
        CheckEntryName(subfolder, L"Subfolder");
        info->m_targetFolder = CKFileUtilities::ConcatPathname(info->m_targetFolder, subfolder);
    }
    info->m_fileName = fileName.empty() ? FileNameFromURL(url) : fileName;
    CheckEntryName(info->m_fileName, L"File name");
    info->m_url = url;
    info->m_callback = callback;
    info->m_worker = this;
    info->m_expected = expected;
    info->m_expectedSize = expectedSize;
    info->m_sizeLimit = m_sizeLimit;
    info->m_endHook = m_endHook;
    CKHttpFileDownloadInfo* raw = info.get();
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pending.push_back(std::move(info));
        // The worker clears the flag under the same lock when it has seen an empty list, so a download
        // added at any moment is always picked up.
        if (!m_workerActive)
            m_workerActive = start = true;
    }
    if (start)
        StartWorkerThread();
    Wake(); // a new worker starts at once instead of idling through its first wait
    return raw;
    KMETHOD_END
}

void CKHttpFileDownload::Download(const std::wstring& url, std::wstring& targetPath,
                                  std::wstring& contentType, int64_t expectedSize,
                                  const CKChecksums& expected, const std::wstring& subfolder,
                                  const std::wstring& targetFolder, const std::wstring& fileName)
{
    KMETHOD_BEGIN(L"CKHttpFileDownload::Download")
    targetPath.clear();
    contentType.clear();
    CSyncCallBack waiter;
    StartDownload(url, expectedSize, expected, &waiter, subfolder, targetFolder, fileName);
    waiter.WaitForReady(targetPath, contentType);
    KMETHOD_END
}

void CKHttpFileDownload::Cancel()
{
    KMETHOD_BEGIN(L"CKHttpFileDownload::Cancel")
    StopWorkerThread();
    // Called from a receiver (on the worker or inside an HTTP notification), a download's own frame
    // may be below us: the downloads are then kept until a later call from elsewhere.
    const bool inCallback = IsWorkerThread() || CKHTTPRequest::InNotification();
    std::deque<std::unique_ptr<CKHttpFileDownloadInfo>> pending, retired;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        pending.swap(m_pending);
        m_workerActive = false;
        if (!inCallback)
            retired.swap(m_retired);
    }
    for (auto& info : pending)
    {
        info->Close(); // no HTTP callback runs after this
        // One that had ended already keeps what it received for a later run to resume.
        if (!info->HasResult())
        {
            info->ReportFinished(KDL_CANCELLED, L"", 0, L"");
            info->DiscardPartFile();
        }
    }
    if (inCallback)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& info : pending)
            m_retired.push_back(std::move(info));
    }
    KMETHOD_END
}

bool CKHttpFileDownload::IsReusable(CKHttpFileDownloadInfo& info)
{
    KMETHOD_BEGIN(L"CKHttpFileDownload::IsReusable")
    const std::wstring target = info.GetTargetFilePath();
    if (!CKFileUtilities::FileExists(target))
        return false;
    if (info.m_expectedSize > 0 && !info.m_expected.IsEmpty())
    {
        if (int64_t(CKFileUtilities::GetFileSize(target)) != info.m_expectedSize)
            return false;
        return info.m_expected.MatchedBy(CKFileDigest::OfFile(target, info.m_expected));
    }
    double age = CKTime::GetUTCTimeAsOleDate() - CKFileUtilities::GetFileTime(target, KFT_LAST_WRITE, false);
    return age < 1.0 / 24;
    KMETHOD_END
}

bool CKHttpFileDownload::Process(CKHttpFileDownloadInfo& info)
{
    KMETHOD_BEGIN(L"CKHttpFileDownload::Process")
    info.ReportProgress(0);
    const std::wstring target = info.GetTargetFilePath();
    if (CKFileUtilities::FileExists(target))
    {
        bool reuse = IsReusable(info);
        if (!ContinueWorking(20))
            return false;
        if (reuse)
        {
            info.ReportFinished(KDL_OK, target, 0, L"");
            return true;
        }
        CKFileUtilities::DeleteFileW(target, true);
    }
    CKFileUtilities::BuildDirectory(info.m_targetFolder);
    const std::wstring resumeHeaders = info.PrepareResume();
    if (!info.m_clientReady)
    {
        info.m_client.Init(m_clientFlag, m_userAgent);
        info.m_client.SetTimeouts(0, 60000, 30000, int(m_stallLimit));
        info.m_clientReady = true;
    }
    info.m_client.SendRequest(m_verb, info.m_url, L"", nullptr, resumeHeaders, &info);
    // The body is written here while the HTTP service reads on; a piece or the end wakes us.
    while (!info.WaitForReady(0))
    {
        info.WritePending();
        if (!ContinueWorking(PollInterval))
            return false;
    }
    return true;
    KMETHOD_END
}

void CKHttpFileDownload::WorkerProc(void*)
{
    KMETHOD_BEGIN(L"CKHttpFileDownload::WorkerProc")
    for (;;)
    {
        if (!ContinueWorking(20))
            return;
        CKHttpFileDownloadInfo* info;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_pending.empty())
            {
                m_workerActive = false;
                return;
            }
            info = m_pending.front().get();
        }
        bool done = true;
        try
        {
            done = Process(*info);
        }
        catch (const CKException& e)
        {
            Log(KLOG_ERROR, L"%s", e.GetFullDescription().c_str());
            try
            {
                info->ReportError(e);
            }
            catch (const CKException&)
            {
                // the receiver's own failure must not stop the downloads behind this one
            }
        }
        if (!done)
            return; // cancelled: the download stays for Cancel to report
        info->Close();
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_pending.empty() && m_pending.front().get() == info)
            m_pending.pop_front();
    }
    KMETHOD_END
}

std::wstring DownloadToTempFile(const std::wstring& url, const CKProgramConfig& program,
                                const std::wstring& fallbackPath, DWORD receiveTimeout, DWORD deadline,
                                int64_t sizeLimit)
{
    KMETHOD_BEGIN(L"DownloadToTempFile")
    if (url.empty() || program.GetProgramOrigin() != Web)
        return fallbackPath;
    std::wstring path, contentType;
    try
    {
        // Made first and gone last: a download cancelled by the deadline reports to it on its way out.
        CSyncCallBack waiter;
        CKHttpFileDownload download;
        download.SetStallLimit(receiveTimeout);
        download.SetSizeLimit(sizeLimit);
        // A name no other run and no other user's program can have made: a file found there was not
        // written by this download, so none is ever taken as it.
        GUID unique{};
        wchar_t text[64] = {};
        if (FAILED(::CoCreateGuid(&unique)) || !::StringFromGUID2(unique, text, 64))
            throw K_SYSTEM_ERROR_CODE(ERROR_INVALID_DATA);
        const std::wstring name =
            std::wstring(text).substr(1, 36) + L"-" + CKHttpFileDownload::FileNameFromURL(url);
        download.StartDownload(url, 0, CKChecksums(), &waiter, CKHttpFileDownload::IconFolderName, L"", name);
        // The window thread waits: a server that trickles must not hold it longer than this.
        if (!waiter.WaitForReady(path, contentType, deadline))
            Log(KLOG_WARNING, L"%s did not arrive within %u ms; the default picture is shown.\n", url.c_str(),
                unsigned(deadline));
    }
    catch (const CKException& e)
    {
        Log(KLOG_WARNING, L"%s", e.GetFullDescription().c_str());
        path.clear();
    }
    return path.empty() ? fallbackPath : path;
    KMETHOD_END
}
