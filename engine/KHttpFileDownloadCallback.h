#pragma once
#include "KException.h"
#include <cstdint>
#include <string>

// Receives the progress and the one end of a file download (on the HTTP service's threads or the
// download worker).
class CKHttpFileDownloadCallback
{
public:
    virtual void ErrorOccured(const CKException& e) = 0;
    virtual void DownloadProgress(int64_t received, int64_t total) = 0;
    virtual void DownloadFinished(int result, const std::wstring& targetPath, int httpStatus,
                                  const std::wstring& contentType) = 0;

protected:
    ~CKHttpFileDownloadCallback() = default;
};

// Result codes of DownloadFinished.
enum KDownloadResult : int
{
    KDL_OK = 0,
    KDL_CANCELLED = 1,
    KDL_CHECKSUM_MISMATCH = 2,
    KDL_SIZE_MISMATCH = 3,
    KDL_HTTP_STATUS = 4,
    KDL_WRITE_FAILED = 5,
    KDL_NO_ANSWER = 7,
};
