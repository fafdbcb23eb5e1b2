#include "KInstallStatus.h"
#include "KMethodGuard.h"
#include "KProgramConfig.h"

CKInstallStatus::~CKInstallStatus()
{
    KLOGGED_BEGIN(L"CKInstallStatus::~CKInstallStatus")
    if (m_program && m_program->GetInstallStatus() == this)
        m_program->SetInstallStatus(nullptr);
    KLOGGED_END
}

void CKInstallStatus::AttachProgramConfig(CKProgramConfig* program)
{
    KMETHOD_BEGIN(L"CKInstallStatus::AttachProgramConfig")
    if (m_program && m_program->GetInstallStatus() == this)
        m_program->SetInstallStatus(nullptr);
    if (program)
    {
        // One record per configuration: a record attached before loses its link.
        CKInstallStatus* previous = program->GetInstallStatus();
        if (previous && previous != this)
            previous->m_program = nullptr;
        program->SetInstallStatus(this);
    }
    m_program = program;
    KMETHOD_END
}

void CKInstallStatus::NotifyStateChanged()
{
    KMETHOD_BEGIN(L"CKInstallStatus::NotifyStateChanged")
    // A copy: a client may remove itself while it is called.
    std::vector<CClient*> clients = m_clients;
    for (CClient* client : clients)
        client->IS_OnStatusChange(this);
    KMETHOD_END
}

void CKInstallStatus::NotifyProgressChanged()
{
    KMETHOD_BEGIN(L"CKInstallStatus::NotifyProgressChanged")
    std::vector<CClient*> clients = m_clients;
    for (CClient* client : clients)
        client->IS_OnStatusProgress(this);
    KMETHOD_END
}

void CKInstallStatus::RefreshFromInstalledVersion()
{
    KMETHOD_BEGIN(L"CKInstallStatus::RefreshFromInstalledVersion")
    if (!m_program)
        return;
    int state = NotInstalled;
    if (m_program->IsSameOrNewerInstalled())
        state = InstalledEarlier;
    else if (m_program->IsAnyVerInstalled())
        state = Installed;
    if (state != m_state)
    {
        m_state = state;
        NotifyStateChanged();
    }
    KMETHOD_END
}

bool CKInstallStatus::IsFinishedState(bool uninstallMode) const
{
    KMETHOD_BEGIN(L"CKInstallStatus::IsFinishedState")
    if (uninstallMode)
        return m_state == NotInstalled || m_state == Canceled;
    switch (m_state)
    {
    case Installed:
    case InstalledEarlier:
    case Canceled:
    case SetupFailed:
    case DownloadFailedHttp:
    case DownloadCorrupted:
    case FileWriteFailed:
        return true;
    default:
        return false;
    }
    KMETHOD_END
}

bool CKInstallStatus::IsBusy() const
{
    KMETHOD_BEGIN(L"CKInstallStatus::IsBusy")
    return m_state == Downloading || m_state == Downloaded || m_state == Installing ||
           m_state == Uninstalling;
    KMETHOD_END
}

void CKInstallStatus::AddClient(CClient* client)
{
    KMETHOD_BEGIN(L"CKInstallStatus::AddClient")
    m_clients.push_back(client);
    KMETHOD_END
}

void CKInstallStatus::RemoveClient(CClient* client)
{
    KMETHOD_BEGIN(L"CKInstallStatus::RemoveClient")
    for (size_t i = 0; i < m_clients.size();)
    {
        if (m_clients[i] == client)
        {
            m_clients[i] = m_clients.back();
            m_clients.pop_back();
        }
        else
            ++i;
    }
    KMETHOD_END
}
