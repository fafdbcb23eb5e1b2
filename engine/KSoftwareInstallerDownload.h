/*
 * Links the downloader's callbacks, which carry no list index, to the installer's entries by
 * remembering the index of the current download.
 */
#pragma once
#include "KHttpFileDownloadCallback.h"
#include <atomic>

class CKSoftwareInstaller;

// The installer's receiver of the one running download.
class CKSoftwareInstallerDownload : public CKHttpFileDownloadCallback
{
public:
    explicit CKSoftwareInstallerDownload(CKSoftwareInstaller& installer) : m_installer(installer) {}

    void ErrorOccured(const CKException& e) override;
    void DownloadProgress(int64_t received, int64_t total) override;
    void DownloadFinished(int result, const std::wstring& targetPath, int httpStatus,
                          const std::wstring& contentType) override;

    void SetIndex(int index) { m_index = index; }
    int GetIndex() const { return m_index; }

private:
    CKSoftwareInstaller& m_installer;
    // Atomic because it may be set and read on different threads; the installer ignores -1 as
    // outside its list.
    std::atomic<int> m_index{-1};
};
