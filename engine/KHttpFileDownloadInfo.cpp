#include "KHttpFileDownloadInfo.h"
#include "KHttpFileDownload.h"
#include "KFileUtilities.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KStringHelper.h"
#include <cstdio>

namespace
{
// Header names are compared without regard to case, as HTTP has them.
const std::wstring* FindHeader(const KHeaderMap& headers, const wchar_t* name)
{
    for (const auto& header : headers)
        if (_wcsicmp(header.first.c_str(), name) == 0)
            return &header.second;
    return nullptr;
}
} // namespace

CKHttpFileDownloadInfo::CKHttpFileDownloadInfo() : m_ready(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CKHttpFileDownloadInfo::~CKHttpFileDownloadInfo()
{
    KLOGGED_BEGIN(L"CKHttpFileDownloadInfo::~CKHttpFileDownloadInfo")
    Close();
    KLOGGED_END
}

std::wstring CKHttpFileDownloadInfo::GetTargetFilePath() const
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::GetTargetFilePath")
    return CKFileUtilities::ConcatPathname(m_targetFolder, m_fileName);
    KMETHOD_END
}

bool CKHttpFileDownloadInfo::HasResult() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_finishedStatus != 0;
}

int CKHttpFileDownloadInfo::GetResult() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_result;
}

bool CKHttpFileDownloadInfo::ClaimReport()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_reported || !m_callback)
        return false;
    m_reported = true;
    return true;
}

void CKHttpFileDownloadInfo::ReportFinished(int result, const std::wstring& path, int httpStatus,
                                            const std::wstring& contentType)
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::ReportFinished")
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_result = result;
    }
    if (ClaimReport())
        m_callback->DownloadFinished(result, path, httpStatus, contentType);
    KMETHOD_END
}

void CKHttpFileDownloadInfo::ReportError(const CKException& e)
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::ReportError")
    if (ClaimReport())
        m_callback->ErrorOccured(e);
    KMETHOD_END
}

void CKHttpFileDownloadInfo::ReportProgress(int64_t received)
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::ReportProgress")
    int64_t total;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_reported || m_finishedStatus != 0 || !m_callback)
            return;
        total = m_contentLength;
    }
    m_callback->DownloadProgress(received, total);
    KMETHOD_END
}

bool CKHttpFileDownloadInfo::WaitForReady(DWORD milliseconds)
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::WaitForReady")
    DWORD w = WaitForSingleObject(m_ready.get(), milliseconds);
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_error.IsEmpty())
        throw CKException(m_error);
    return w == WAIT_OBJECT_0;
    KMETHOD_END
}

void CKHttpFileDownloadInfo::HeadersAvailable(DWORD statusCode, const KHeaderMap& headers)
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::HeadersAvailable")
    int64_t resumeFrom;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_httpStatus = statusCode;
        auto type = headers.find(L"Content-Type");
        m_contentType = type == headers.end() ? L"" : type->second;
        auto length = headers.find(L"Content-Length");
        if (length != headers.end())
            m_contentLength = _wcstoi64(length->second.c_str(), nullptr, 10);
        resumeFrom = m_resumeFrom;
    }
    if (resumeFrom > 0)
        AcceptResumeAnswer(statusCode, headers);
    if (statusCode == 200)
        KeepValidator(headers);
    KMETHOD_END
}

std::wstring CKHttpFileDownloadInfo::PrepareResume()
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::PrepareResume")
    const std::wstring part = GetPartFilePath(), resume = GetResumeFilePath();
    std::wstring validator;
    if (CKFileUtilities::FileExists(part) && CKFileUtilities::FileExists(resume))
    {
        try
        {
            const std::vector<std::wstring> lines =
                CKStringHelper::TokenizeString(CKFileUtilities::ReadTextFile(resume, KENC_UTF8), L"\r\n");
            if (lines.size() >= 2 && lines[0] == m_url)
                validator = lines[1];
        }
        catch (const CKException& e)
        {
            Log(KLOG_WARNING, L"%s", e.GetFullDescription().c_str());
        }
    }
    const int64_t have = validator.empty() ? 0 : int64_t(CKFileUtilities::GetFileSize(part));
    if (have <= 0 || (m_expectedSize > 0 && have >= m_expectedSize))
    {
        DiscardPartFile();
        return std::wstring();
    }
    {
        std::lock_guard<std::mutex> file(m_fileLock);
        m_partFile.reset(CreateFileW(part.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!m_partFile)
            throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", part);
        // Hashed again through the handle that goes on writing: the digest covers every byte of the
        // file it approves, whatever another run left or changed.
        m_digest = std::make_unique<CKFileDigest>(m_expected.WantsSha256());
        const int64_t read = m_digest->UpdateFromHandle(m_partFile.get(), part);
        m_partOpened = true;
        std::lock_guard<std::mutex> lock(m_lock);
        m_received = read;
        m_resumeFrom = read;
    }
    Log(KLOG_INFO, L"Resuming %s from byte %I64d.\n", m_url.c_str(), have);
    return L"Range: bytes=" + std::to_wstring(have) + L"-\r\nIf-Range: " + validator;
    KMETHOD_END
}

void CKHttpFileDownloadInfo::AcceptResumeAnswer(DWORD statusCode, const KHeaderMap& headers)
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::AcceptResumeAnswer")
    int64_t from;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        from = m_resumeFrom;
    }
    long long start = -1;
    if (const std::wstring* range = FindHeader(headers, L"Content-Range"))
        std::swscanf(range->c_str(), L"bytes %lld-", &start);
    if (statusCode == 206 && start == from)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_resumed = true;
        m_contentLength += from;
        return;
    }
    if (statusCode == 206)
        return; // not the rest that was asked for: refused at the end, the part file goes
    // The whole file again (the server's copy changed, or it cannot send ranges): from the start.
    Log(KLOG_INFO, L"%s comes again from its start (status %u).\n", m_url.c_str(), unsigned(statusCode));
    std::lock_guard<std::mutex> file(m_fileLock);
    LARGE_INTEGER zero = {};
    if (m_partFile &&
        (!SetFilePointerEx(m_partFile.get(), zero, nullptr, FILE_BEGIN) || !SetEndOfFile(m_partFile.get())))
        throw K_WIN32_ERROR(KE_FILE_NOT_OPEN).AddInfo(L"File", GetPartFilePath());
    m_digest = std::make_unique<CKFileDigest>(m_expected.WantsSha256());
    std::lock_guard<std::mutex> lock(m_lock);
    m_received = 0;
    m_resumeFrom = 0;
    KMETHOD_END
}

void CKHttpFileDownloadInfo::KeepValidator(const KHeaderMap& headers)
{
    KLOGGED_BEGIN(L"CKHttpFileDownloadInfo::KeepValidator")
    // A weak ETag cannot make a range conditional; the date then serves.
    std::wstring validator;
    const std::wstring* etag = FindHeader(headers, L"ETag");
    if (etag && etag->compare(0, 2, L"W/") != 0)
        validator = *etag;
    else if (const std::wstring* modified = FindHeader(headers, L"Last-Modified"))
        validator = *modified;
    if (validator.empty() || validator.find_first_of(L"\r\n") != std::wstring::npos)
        CKHttpFileDownload::DeleteFileIgnoreErrors(GetResumeFilePath());
    else
    {
        CKFileUtilities::BuildDirectory(m_targetFolder);
        CKFileUtilities::ReplaceTextFile(GetResumeFilePath(), m_url + L"\n" + validator + L"\n", KENC_UTF8);
    }
    KLOGGED_END
}

void CKHttpFileDownloadInfo::DiscardPartFile()
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::DiscardPartFile")
    CKHttpFileDownload::DeleteFileIgnoreErrors(GetPartFilePath());
    CKHttpFileDownload::DeleteFileIgnoreErrors(GetResumeFilePath());
    KMETHOD_END
}

bool CKHttpFileDownloadInfo::PartialDataReceived(const KBytes& data)
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::PartialDataReceived")
    int64_t received;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_finishedStatus != 0)
            return true;
        m_received += int64_t(data.size());
        received = m_received;
        if (m_writeFailed)
            return true; // the end was told already; the rest of the body goes nowhere
    }
    if ((m_expectedSize > 0 && received > m_expectedSize) || (m_sizeLimit > 0 && received > m_sizeLimit))
    {
        // A body longer than announced is never good: stop at its first extra byte rather than fill
        // the disk with what a server keeps sending.
        Log(KLOG_DEBUG, L"Expected size %I64d does not match received size %I64d.\n", m_expectedSize,
            received);
        m_pieces.Clear();
        CloseFile();
        Finish(KDL_SIZE_MISMATCH, 200);
        throw K_ERROR(KE_HTTP).AddInfo(L"URL", m_url).AddInfo(L"Expected size", m_expectedSize, false);
    }
    ReportProgress(received);
    if (m_closed)
        return true; // the receiver cancelled the download: nothing more is written
    // Written on the worker while the next piece arrives; the piece itself goes back to the request.
    if (m_pieces.Push(data) >= MaxPendingBytes || !m_worker)
        WritePending();
    else
        m_worker->Wake();
    return true;
    KMETHOD_END
}

void CKHttpFileDownloadInfo::WritePiece(const KBytes& data)
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::WritePiece")
    const std::wstring part = GetPartFilePath();
    if (!m_partFile)
    {
        // Truncated: a part file left over from an earlier run must not be continued.
        m_partFile.reset(CreateFileW(part.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!m_partFile)
            throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", part);
        m_partOpened = true;
        m_digest = std::make_unique<CKFileDigest>(m_expected.WantsSha256());
    }
    DWORD written = 0;
    if (!WriteFile(m_partFile.get(), data.data(), DWORD(data.size()), &written, nullptr) ||
        written != data.size())
        throw K_WIN32_ERROR(KE_FILE_NOT_OPEN).AddInfo(L"File", part);
    if (m_digest)
        m_digest->Update(data.data(), data.size());
    KMETHOD_END
}

void CKHttpFileDownloadInfo::WritePending()
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::WritePending")
    CKException failure;
    bool failed = false;
    {
        std::lock_guard<std::mutex> file(m_fileLock);
        KBytes piece;
        while (!failed && m_pieces.Pop(piece))
        {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                // Cancelled, or the end was told already: the rest of the body goes nowhere.
                if (m_closed || m_writeFailed || m_finishedStatus != 0)
                    continue;
            }
            try
            {
                WritePiece(piece);
            }
            catch (const CKException& e)
            {
                failure = e;
                failed = true;
            }
        }
        m_pieces.Recycle(std::move(piece));
    }
    if (failed)
    {
        wprintf(L"\n\nFollowing error occured: '%ls'.\n\n", failure.GetFullDescription().c_str());
        Log(KLOG_ERROR, L"%s", failure.GetFullDescription().c_str());
        // The body of a failed answer is thrown away anyway: its status decides the result.
        DWORD status;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            status = m_httpStatus;
        }
        if (status == 200)
            WriteFailed();
        else
            CloseFile();
    }
    KMETHOD_END
}

void CKHttpFileDownloadInfo::WriteFailed()
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::WriteFailed")
    // A piece that cannot be stored ends the download at once as a write failure: waiting for the
    // end would report it as corrupted, or without checks as a success.
    bool first;
    std::wstring contentType;
    DWORD status;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_writeFailed = true; // first: no writer opens the part file again
        status = m_httpStatus;
        // A cancel always wins: whatever failed after it (its closing of the file, its removal of the
        // part file) is reported by the cancel as cancelled.
        first = m_finishedStatus == 0 && !m_closed;
        if (first)
            m_finishedStatus = status ? int(status) : -1;
        contentType = m_contentType;
    }
    m_pieces.Clear();
    {
        std::lock_guard<std::mutex> file(m_fileLock);
        m_partFile.reset();
        m_digest.reset();
    }
    DiscardPartFile();
    if (first)
        ReportFinished(KDL_WRITE_FAILED, L"", int(status), contentType);
    SetReady();
    KMETHOD_END
}

CKChecksums CKHttpFileDownloadInfo::HashOfPartFile()
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::HashOfPartFile")
    std::unique_ptr<CKFileDigest> digest = std::move(m_digest);
    if (digest)
        return digest->Finish();
    return CKFileDigest::OfFile(GetPartFilePath(), m_expected); // the piece-wise digest was lost
    KMETHOD_END
}

void CKHttpFileDownloadInfo::SetReady()
{
    SetEvent(m_ready.get());
    if (m_worker)
        m_worker->Wake();
}

void CKHttpFileDownloadInfo::CloseFile()
{
    std::lock_guard<std::mutex> file(m_fileLock);
    m_partFile.reset();
}

void CKHttpFileDownloadInfo::ResponseReceived(DWORD statusCode, const KBytes&)
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::ResponseReceived")
    if (m_endHook)
        m_endHook(*this);
    WritePending(); // what the worker has not written yet
    CloseFile();
    const std::wstring part = GetPartFilePath();
    int64_t received;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_finishedStatus != 0)
            return; // ended already, by a body longer than expected
        // Cancelled: the pieces not yet written were dropped, so the part file is no answer to judge;
        // the cancel reports the end.
        if (m_closed)
            return;
        received = m_received;
    }
    bool resumed;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        resumed = m_resumed;
    }
    int result = KDL_OK;
    if (statusCode != 200 && !(statusCode == 206 && resumed))
        result = KDL_HTTP_STATUS;
    else if (PartFileWasOpened() && !CKFileUtilities::FileExists(part))
    {
        // What was written is gone (its folder was removed or moved meanwhile): not a success, and
        // not a corrupted download either.
        Log(KLOG_ERROR, L"The part file %s vanished before the end of the download.\n", part.c_str());
        result = KDL_WRITE_FAILED;
    }
    else
    {
        if (!m_expected.IsEmpty())
        {
            const CKChecksums actual = CKFileUtilities::FileExists(part) ? HashOfPartFile() : CKChecksums();
            if (!m_expected.MatchedBy(actual))
            {
                if (!m_expected.Sha1().empty() &&
                    _wcsicmp(actual.Sha1().c_str(), m_expected.Sha1().c_str()) != 0)
                    Log(KLOG_DEBUG, L"Expected sha1 hash %s does not match calculated hash %s.\n",
                        m_expected.Sha1().c_str(), actual.Sha1().c_str());
                if (m_expected.WantsSha256() &&
                    _wcsicmp(actual.Sha256().c_str(), m_expected.Sha256().c_str()) != 0)
                    Log(KLOG_DEBUG, L"Expected sha256 hash %s does not match calculated hash %s.\n",
                        m_expected.Sha256().c_str(), actual.Sha256().c_str());
                result = KDL_CHECKSUM_MISMATCH;
            }
        }
        if (result == KDL_OK && m_expectedSize > 0 && m_expectedSize != received)
        {
            Log(KLOG_DEBUG, L"Expected size %I64d does not match received size %I64d.\n", m_expectedSize,
                received);
            result = KDL_SIZE_MISMATCH;
        }
    }
    Finish(result, statusCode);
    KMETHOD_END
}

void CKHttpFileDownloadInfo::Finish(int result, DWORD statusCode)
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::Finish")
    const std::wstring part = GetPartFilePath(), target = GetTargetFilePath();
    // An answer that came to its end leaves nothing to resume, good or bad.
    CKHttpFileDownload::DeleteFileIgnoreErrors(GetResumeFilePath());
    if (CKFileUtilities::FileExists(part))
    {
        if (result == KDL_OK)
            CKFileUtilities::MoveFileW(part, target, false);
        else
            CKHttpFileDownload::DeleteFileIgnoreErrors(part);
    }
    else if (result == KDL_OK)
    {
        // An empty body never opened the part file: the target is an empty file.
        KFileHandle empty(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        if (!empty)
            throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", target);
    }
    bool first;
    std::wstring contentType;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        first = m_finishedStatus == 0;
        if (first)
            m_finishedStatus = int(statusCode);
        contentType = m_contentType;
    }
    if (first)
        ReportFinished(result, target, int(statusCode), contentType);
    SetReady();
    KMETHOD_END
}

void CKHttpFileDownloadInfo::ErrorOccured(const CKException& e)
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::ErrorOccured")
    // What arrived before the failure is a true beginning of the file: stored, a later run can go
    // on from its end.
    try
    {
        WritePending();
    }
    catch (const CKException&)
    {
        m_pieces.Clear();
    }
    CloseFile();
    bool first;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // An error after the end (the stop of an overlong body) is not the download's result, nor is
        // one after a cancel, which reports the end itself.
        first = m_finishedStatus == 0 && !m_closed;
        if (first)
        {
            m_error = e;
            m_finishedStatus = -1;
        }
    }
    if (first)
        ReportError(e);
    SetReady();
    KMETHOD_END
}

bool CKHttpFileDownloadInfo::PartFileWasOpened()
{
    std::lock_guard<std::mutex> file(m_fileLock);
    return m_partOpened;
}

void CKHttpFileDownloadInfo::Close()
{
    KMETHOD_BEGIN(L"CKHttpFileDownloadInfo::Close")
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_closed = true;
    }
    m_client.Clear();
    m_pieces.Clear();
    CloseFile();
    KMETHOD_END
}
