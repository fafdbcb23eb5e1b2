#pragma once
#include "KChecksums.h"
#include "KCryptHandles.h"
#include "KFileDigest.h"
#include "KHTTPClient.h"
#include "KHttpFileDownloadCallback.h"
#include "KPieceQueue.h"
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CKWorkerThreadHost;

// One download of CKHttpFileDownload: the HTTP callbacks write the part file and decide the result.
class CKHttpFileDownloadInfo : public CKHTTPClient::CHTTPCallback
{
public:
    CKHttpFileDownloadInfo();
    ~CKHttpFileDownloadInfo();

    void ErrorOccured(const CKException& e) override;
    void ResponseReceived(DWORD statusCode, const KBytes& body) override;
    bool PartialDataReceived(const KBytes& data) override;
    void HeadersAvailable(DWORD statusCode, const KHeaderMap& headers) override;

    std::wstring GetTargetFilePath() const;
    std::wstring GetPartFilePath() const { return GetTargetFilePath() + L".part"; }
    // Beside a part file: the address and the server's validator (ETag, else Last-Modified) of the
    // answer it came from, so that a later run can ask for the rest.
    std::wstring GetResumeFilePath() const { return GetPartFilePath() + L".resume"; }
    // Waits for the end; raises the error record when the download failed. False on time-out.
    bool WaitForReady(DWORD milliseconds);
    bool HasResult() const;
    int GetResult() const;
    const std::wstring& GetURL() const { return m_url; }

    // Reports the end to the callback unless an end was reported already.
    void ReportFinished(int result, const std::wstring& path, int httpStatus,
                        const std::wstring& contentType);
    void ReportError(const CKException& e);
    void ReportProgress(int64_t received);
    // Closes the HTTP client and the part file; no callback of the request follows.
    void Close();
    // Writes and hashes the pieces received so far; run by the download's worker, so that the HTTP
    // service reads on meanwhile.
    void WritePending();

    // A receiver that runs this far ahead of the worker writes for itself: memory stays bounded.
    static constexpr size_t MaxPendingBytes = 8 * 1024 * 1024;

    // Test seam: runs on the HTTP service's thread when the answer has come to its end, before
    // anything is written or judged.
    using EndHook = std::function<void(CKHttpFileDownloadInfo&)>;
    bool IsClosed() const { return m_closed; }

private:
    friend class CKHttpFileDownload;
    bool ClaimReport();
    void CloseFile();
    void SetReady();
    // Under m_fileLock: appends one piece to the part file and its digest.
    void WritePiece(const KBytes& data);
    bool PartFileWasOpened();
    void WriteFailed();
    // Keeps or deletes the part file by the result, then reports the end once and sets ready.
    void Finish(int result, DWORD statusCode);
    CKChecksums HashOfPartFile();
    // Before the request: continues a part file left by an interrupted run of the same address,
    // hashing its bytes again, and returns the headers that ask for the rest; otherwise removes it
    // and returns nothing.
    std::wstring PrepareResume();
    // Under no lock, on the HTTP service's thread: a 206 continues, anything else starts again.
    void AcceptResumeAnswer(DWORD statusCode, const KHeaderMap& headers);
    void KeepValidator(const KHeaderMap& headers);
    void DiscardPartFile();

    mutable std::mutex m_lock;
    int m_finishedStatus = 0;
    bool m_reported = false;
    KHandle m_ready;
    CKException m_error;
    std::wstring m_contentType;
    std::wstring m_fileName;
    std::wstring m_url;
    int64_t m_contentLength = 0;
    std::wstring m_targetFolder;
    int64_t m_received = 0;
    CKHttpFileDownloadCallback* m_callback = nullptr;
    CKChecksums m_expected;
    int64_t m_expectedSize = 0;
    int64_t m_sizeLimit = 0;
    // The bytes already in the part file when the request asked for the rest; 0 otherwise.
    int64_t m_resumeFrom = 0;
    bool m_resumed = false; // the server sent the rest (206)
    int m_result = KDL_NO_ANSWER;
    DWORD m_httpStatus = 0;
    bool m_writeFailed = false;
    // Set under m_lock by Close: from then on the download is cancelled, whatever fails after.
    std::atomic<bool> m_closed{false};
    CKHTTPClient m_client;
    bool m_clientReady = false;
    // The download's worker, woken when pieces wait or the download ended.
    CKWorkerThreadHost* m_worker = nullptr;
    EndHook m_endHook;

    // The part file stays open while the body arrives, and its digest grows with every piece written.
    // m_fileLock keeps a write and the closing of the file apart (never held while calling out); a
    // piece leaves the queue only under it, so pieces are written in order whoever writes them.
    std::mutex m_fileLock;
    CKPieceQueue m_pieces;
    bool m_partOpened = false;
    KFileHandle m_partFile;
    std::unique_ptr<CKFileDigest> m_digest;
};
