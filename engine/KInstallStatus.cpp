/*
 * Passes the state of one program from the engine's threads to the clients watching it and keeps
 * the link to its configuration consistent on both sides. A writer stores a value under m_lock and
 * then notifies. Notify walks a copy of the client list and enters each running call in m_calls;
 * RemoveClient waits on those entries before it returns. m_lock is not recursive, so it is
 * released before another method that takes it is called.
 */
#include "KInstallStatus.h"
#include "KMessageWait.h"
#include "KMethodGuard.h"
#include "KProgramConfig.h"
#include <algorithm>

CKInstallStatus::~CKInstallStatus()
{
    KLOGGED_BEGIN(L"CKInstallStatus::~CKInstallStatus")
    AttachProgramConfig(nullptr);
    KLOGGED_END
}

// The comparison matters because the record may be attached to another configuration by now, and
// that newer link must survive the end of the old one.
void CKInstallStatus::ProgramConfigDestroyed(CKProgramConfig* program) noexcept
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_program == program)
        m_program = nullptr;
}

// Null only detaches. The lock of the previous record is taken while this record's own is free, so
// two records attaching at the same time never wait for each other's lock.
void CKInstallStatus::AttachProgramConfig(CKProgramConfig* program)
{
    KMETHOD_BEGIN(L"CKInstallStatus::AttachProgramConfig")
    CKProgramConfig* old;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        old = m_program;
        m_program = program;
    }
    // Attaching the same configuration again keeps its link, and a configuration that already
    // points at another record is left alone.
    if (old && old != program && old->GetInstallStatus() == this)
        old->SetInstallStatus(nullptr);
    if (program)
    {
        // One record per configuration: a record attached before loses its link.
        CKInstallStatus* previous = program->GetInstallStatus();
        if (previous && previous != this)
        {
            std::lock_guard<std::mutex> lock(previous->m_lock);
            if (previous->m_program == program)
                previous->m_program = nullptr;
        }
        program->SetInstallStatus(this, this);
    }
    KMETHOD_END
}

CKProgramConfig* CKInstallStatus::GetProgramConfig() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_program;
}

template <typename F> void CKInstallStatus::Notify(F call)
{
    std::vector<CClient*> clients;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A copy, because a client may add or remove clients while it is being called; one added
        // during the round is first called in the next.
        clients = m_clients;
    }
    const DWORD thread = ::GetCurrentThreadId();
    for (CClient* client : clients)
    {
        {
            // A client removed meanwhile is not called any more.
            std::lock_guard<std::mutex> lock(m_lock);
            if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end())
                continue;
            // Entered under the same lock as the check above, so RemoveClient either takes the
            // client out before the check or finds this entry and waits for it.
            m_calls.push_back(Call{client, thread});
        }
        // Takes the entry out even when the client throws, since RemoveClient would otherwise wait
        // for ever. Only one entry goes: a nested notification on this thread has its own for the
        // same client.
        struct Done
        {
            CKInstallStatus* self;
            CClient* client;
            DWORD thread;
            ~Done()
            {
                std::lock_guard<std::mutex> lock(self->m_lock);
                auto& calls = self->m_calls;
                for (auto it = calls.begin(); it != calls.end(); ++it)
                    if (it->client == client && it->thread == thread)
                    {
                        calls.erase(it);
                        break;
                    }
            }
        } done{this, client, thread};
        call(client);
    }
}

void CKInstallStatus::NotifyStateChanged()
{
    KMETHOD_BEGIN(L"CKInstallStatus::NotifyStateChanged")
    Notify([this](CClient* client) { client->IS_OnStatusChange(this); });
    KMETHOD_END
}

void CKInstallStatus::NotifyProgressChanged()
{
    KMETHOD_BEGIN(L"CKInstallStatus::NotifyProgressChanged")
    Notify([this](CClient* client) { client->IS_OnStatusProgress(this); });
    KMETHOD_END
}

void CKInstallStatus::RefreshFromInstalledVersion()
{
    KMETHOD_BEGIN(L"CKInstallStatus::RefreshFromInstalledVersion")
    CKProgramConfig* program = GetProgramConfig();
    if (!program)
        return;
    int state = NotInstalled;
    if (program->IsSameOrNewerInstalled())
        state = InstalledEarlier;
    else if (program->IsAnyVerInstalled())
        state = Installed;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // With 5 stored, finding 5 again notifies nobody, while finding 7 is stored and reported.
        if (state == m_state)
            return;
        m_state = state;
    }
    NotifyStateChanged();
    KMETHOD_END
}

bool CKInstallStatus::IsFinishedState(bool uninstallMode) const
{
    KMETHOD_BEGIN(L"CKInstallStatus::IsFinishedState")
    const int state = GetState();
    // SetupFailed (10) is no end for a removal. For an installation it is one, and NotInstalled
    // (6) is not.
    if (uninstallMode)
        return state == NotInstalled || state == Canceled;
    switch (state)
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
    const int state = GetState();
    return state == Downloading || state == Downloaded || state == Installing || state == Uninstalling;
    KMETHOD_END
}

void CKInstallStatus::AddClient(CClient* client)
{
    KMETHOD_BEGIN(L"CKInstallStatus::AddClient")
    std::lock_guard<std::mutex> lock(m_lock);
    m_clients.push_back(client);
    KMETHOD_END
}

// Calls on the current thread do not count: a client that removes itself from inside its own call
// would otherwise wait for that call to return.
bool CKInstallStatus::IsCalledElsewhere(CClient* client)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const DWORD thread = ::GetCurrentThreadId();
    for (const Call& c : m_calls)
        if (c.client == client && c.thread != thread)
            return true;
    return false;
}

void CKInstallStatus::RemoveClient(CClient* client)
{
    KMETHOD_BEGIN(L"CKInstallStatus::RemoveClient")
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (size_t i = 0; i < m_clients.size();)
        {
            // The index stays after a removal, because the entry moved in may be the same client:
            // removing A from A, B, A gives A, B and then B.
            if (m_clients[i] == client)
            {
                m_clients[i] = m_clients.back();
                m_clients.pop_back();
            }
            else
                ++i;
        }
    }
    // A call on its way may be sending to this thread's window: keep handling sent messages.
    while (IsCalledElsewhere(client))
        CKMessageWait::Pause(1);
    KMETHOD_END
}

int CKInstallStatus::GetState() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_state;
}

void CKInstallStatus::SetState(int state)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_state = state;
}

float CKInstallStatus::GetProgress() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_progress;
}

void CKInstallStatus::SetProgress(float progress)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_progress = progress;
}

std::wstring CKInstallStatus::GetText() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_text;
}

void CKInstallStatus::SetText(const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_text = text;
}

bool CKInstallStatus::IsRebootRequired() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_rebootRequired;
}

void CKInstallStatus::SetRebootRequired()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_rebootRequired = true;
}
