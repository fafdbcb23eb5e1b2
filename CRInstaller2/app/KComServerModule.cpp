#include "KComServerModule.h"
#include "KMethodGuard.h"
#include <objbase.h>

CKComServerModule::~CKComServerModule()
{
    RevokeClassObjects();
    Term();
}

void CKComServerModule::Init(DWORD timeoutMs, DWORD pauseMs)
{
    KMETHOD_BEGIN(L"CKComServerModule::Init")
    m_timeout = timeoutMs;
    m_pause = pauseMs;
    m_shutdownEvent.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!m_shutdownEvent)
        throw K_WIN32_ERROR(KE_NOT_INITIALIZED);
    KMETHOD_END
}

void CKComServerModule::RegisterClassObjects()
{
    KMETHOD_BEGIN(L"CKComServerModule::RegisterClassObjects")
    // The class table is empty: nothing is registered (REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED), but
    // the registrations of the process are resumed as a server does.
    m_registered = 0;
    const HRESULT hr = ::CoResumeClassObjects();
    if (FAILED(hr))
        throw K_WIN32_ERROR_CODE(uint32_t(hr), KE_NOT_INITIALIZED);
    m_resumed = true;
    KMETHOD_END
}

void CKComServerModule::RevokeClassObjects()
{
    // No class object was registered, so there is no cookie to revoke.
    m_registered = 0;
    m_resumed = false;
}

void CKComServerModule::Term()
{
    m_shutdownEvent.reset();
}
