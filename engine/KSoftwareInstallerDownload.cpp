/*
 * Passes the events of the running download on to the installer, adding the list index that
 * SetIndex stored.
 */
#include "KSoftwareInstallerDownload.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KSoftwareInstaller.h"

// Whatever the exception was, the installer gets KDL_HTTP_STATUS. StartDownloads also calls this
// itself when starting a download throws.
void CKSoftwareInstallerDownload::ErrorOccured(const CKException&)
{
    KMETHOD_BEGIN(L"CKSoftwareInstallerDownload::ErrorOccured")
    Log(KLOG_DEBUG, L"Download %d finished with errors.\n", int(m_index));
    m_installer.OnDownloadFinished(m_index, KDL_HTTP_STATUS);
    KMETHOD_END
}

void CKSoftwareInstallerDownload::DownloadProgress(int64_t received, int64_t)
{
    KMETHOD_BEGIN(L"CKSoftwareInstallerDownload::DownloadProgress")
    m_installer.OnDownloadProgress(m_index, received);
    KMETHOD_END
}

void CKSoftwareInstallerDownload::DownloadFinished(int result, const std::wstring& targetPath, int,
                                                   const std::wstring&)
{
    // The path goes first, because OnDownloadFinished may hand the entry to the runner at once.
    KMETHOD_BEGIN(L"CKSoftwareInstallerDownload::DownloadFinished")
    m_installer.SetDownloadedPath(m_index, result == KDL_OK ? targetPath : std::wstring());
    m_installer.OnDownloadFinished(m_index, result);
    KMETHOD_END
}
