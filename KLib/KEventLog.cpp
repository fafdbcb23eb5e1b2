#include "KEventLog.h"
#include "KEventMessageModule.h"
#include "KFile.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KLogGuard.h"
#include "KLogging.h"
#include "KRegistry.h"
#include <fcntl.h>

namespace
{
const DWORD kEventId = 1;
const DWORD kTypesSupported = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
} // namespace

WORD CKEventLog::EventType(int level)
{
    KMETHOD_BEGIN(L"CKEventLog::EventType")
    switch (level)
    {
    case KLOG_ERROR:
        return EVENTLOG_ERROR_TYPE;
    case KLOG_WARNING:
        return EVENTLOG_WARNING_TYPE;
    default:
        return EVENTLOG_INFORMATION_TYPE;
    }
    KMETHOD_END
}

std::wstring CKEventLog::EventText(const CKLogConfig& config, const std::wstring& message)
{
    KMETHOD_BEGIN(L"CKEventLog::EventText")
    return KFormat(L"%s %s (KLib %s)\n\n%s", config.applicationName.c_str(),
                   config.applicationVersion.c_str(), kLibraryVersion, message.c_str());
    KMETHOD_END
}

std::wstring CKEventLog::SourceKey(const std::wstring& applicationName)
{
    KMETHOD_BEGIN(L"CKEventLog::SourceKey")
    return L"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\EventLog\\Application\\" +
           applicationName;
    KMETHOD_END
}

void CKEventLog::WriteMessageModule(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKEventLog::WriteMessageModule")
    // Written under a name of its own and then moved into place, so that another process starting at
    // the same time never registers a half-written module.
    const std::wstring partial = path + KFormat(L".%lu.tmp", ::GetCurrentProcessId());
    {
        CKFile file;
        file.OpenEx(partial, _O_BINARY | _O_WRONLY | _O_CREAT | _O_TRUNC);
        if (file.WriteBytes(kEventMessageModule, kEventMessageModuleSize) != kEventMessageModuleSize)
            throw K_ERROR(KE_UNDEFINED).AddInfo(L"File", partial);
    }
    try
    {
        CKFileUtilities::MoveFileW(partial, path, true);
    }
    catch (CKException&)
    {
        CKFileUtilities::DeleteFileW(partial);
        if (!CKFileUtilities::FileExists(path))
            throw;
    }
    KMETHOD_END
}

void CKEventLog::RegisterResources(const std::wstring& applicationName)
{
    KMETHOD_BEGIN(L"CKEventLog::RegisterResources")
    const std::wstring module = CKFileUtilities::GetTempDirectory() + kMessageModuleName;
    if (!CKFileUtilities::FileExists(module))
        WriteMessageModule(module);
    const std::wstring key = SourceKey(applicationName);
    CKRegistry::SetValue(key, L"EventMessageFile", module);
    CKRegistry::SetValue(key, L"TypesSupported", kTypesSupported);
    KMETHOD_END
}

void CKEventLog::Init()
{
    KLOGGING_BEGIN(L"CKEventLog::Init")
    m_source.reset();
    try
    {
        RegisterResources(m_config.applicationName);
    }
    catch (...)
    {
        CKLogging::DebugOutput(L"CKEventLog: Failed to create event source file and registry resources");
    }
    m_source.reset(::RegisterEventSourceW(nullptr, m_config.applicationName.c_str()));
    KLOGGING_END
}

void CKEventLog::Log(int level, const std::wstring& message)
{
    KLOGGING_BEGIN(L"CKEventLog::Log")
    if (level > m_config.eventLogLevel || !m_source)
        return;
    const std::wstring text = EventText(m_config, message);
    const wchar_t* strings[] = {text.c_str()};
    if (!::ReportEventW(m_source.get(), EventType(level), 0, kEventId, nullptr, 1, 0, strings, nullptr))
        CKLogging::DebugOutput(KFormat(L"ReportEvent failed, error: %lu", ::GetLastError()));
    KLOGGING_END
}

bool CKEventLog::IsDebuggingLevel()
{
    KLOGGING_BEGIN(L"CKEventLog::IsDebuggingLevel")
    return m_config.eventLogLevel > KLOG_INFO;
    KLOGGING_END
    return false;
}

void CKEventLog::Close()
{
    KLOGGING_BEGIN(L"CKEventLog::Close")
    m_source.reset();
    KLOGGING_END
}
