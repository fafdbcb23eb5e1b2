#pragma once
#include "KHandle.h"
#include <windows.h>

// The program's COM server module. It serves no class of its own; it keeps the module's
// shutdown event and time-outs, and registers, resumes and revokes its (empty) class table.
class CKComServerModule
{
public:
    CKComServerModule() = default;
    ~CKComServerModule();
    CKComServerModule(const CKComServerModule&) = delete;
    CKComServerModule& operator=(const CKComServerModule&) = delete;

    void Init(DWORD timeoutMs, DWORD pauseMs);
    // Registers the class objects suspended for multiple use, then resumes them.
    void RegisterClassObjects();
    // Revokes what was registered; never raises.
    void RevokeClassObjects();
    // Releases the shutdown event; never raises.
    void Term();

    bool IsInitialized() const { return m_shutdownEvent.valid(); }
    bool AreClassObjectsRegistered() const { return m_resumed; }
    DWORD GetPause() const { return m_pause; }
    DWORD GetTimeout() const { return m_timeout; }
    int GetRegisteredCount() const { return m_registered; }

private:
    KHandle m_shutdownEvent;
    DWORD m_timeout = 0;
    DWORD m_pause = 0;
    int m_registered = 0;
    bool m_resumed = false;
};
