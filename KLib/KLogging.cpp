/*
 * Routes each message to the event log and the log file, starting both on first use. Logging calls
 * go through one instance and run InitOnce until m_initialised is set; InitOnce gathers the
 * identity, the registry settings and a file override into m_config, then hands it to the targets.
 * The name and version live outside the instance under their own mutex, so setting them does not
 * start the logger, and changes made after initialisation do not reach m_config.
 */
#include "KLogging.h"
#include "KFormat.h"
#include "KLockHolder.h"
#include "KLogGuard.h"
#include <mutex>

namespace
{
std::atomic<CKLogging::DebugOutputFn> g_debugOutput{nullptr};

// A function-local static exists from its first use, so the identity can be set or read from other
// static initialisers.
std::mutex& IdentityMutex()
{
    static std::mutex m;
    return m;
}
std::wstring& ApplicationName()
{
    static std::wstring name = L"Valdor software";
    return name;
}
std::wstring& ApplicationVersion()
{
    static std::wstring version;
    return version;
}

// The logger's own code may log (a lock that fails to release, a guard that catches): such a nested
// call on the same thread goes to the debugger output instead of back into the logger.
thread_local int t_depth = 0;
// Counts its own call too, hence the test against 1: the outermost call sees 1, a call made from
// inside it sees 2.
struct KNesting
{
    KNesting() { ++t_depth; }
    ~KNesting() { --t_depth; }
    bool Nested() const { return t_depth > 1; }
};

// Deregisters the event source at process end. The logger itself is never destroyed, so that code
// running in other static destructors can still log.
struct KLoggingShutdown
{
    explicit KLoggingShutdown(CKEventLog* eventLog) : m_eventLog(eventLog) {}
    ~KLoggingShutdown() { m_eventLog->Close(); }
    CKEventLog* m_eventLog;
};
} // namespace

namespace KLogGuard
{
// Call only from a catch handler: the bare throw below rethrows the exception in flight to sort it
// by type, and with none it would end the process. The outer catch drops failures of the reporting
// itself, such as running out of memory while the text is built.
void ReportFailure(const wchar_t* function, const char* file, int line) noexcept
{
    try
    {
        try
        {
            throw;
        }
        catch (CKException& e)
        {
            e.AddEntry(KErrorMessage(KE_STACKTRACE), KE_STACKTRACE, KMethodGuard::SourceName(file), line,
                       function);
            CKLogging::DebugOutput(std::wstring(L"Error in logging function ") + function + L" : \n" +
                                   e.GetFullDescription());
        }
        catch (...)
        {
            CKLogging::DebugOutput(std::wstring(L"Access violation in logging function ") + function);
        }
    }
    catch (...)
    {
    }
}
} // namespace KLogGuard

CKLogging& CKLogging::Instance()
{
    static CKLogging* instance = new CKLogging();
    // Built after the instance whose event log it points to; its destructor closes just that log
    // at exit.
    static KLoggingShutdown shutdown(&instance->m_eventLog);
    return *instance;
}

void CKLogging::DebugOutput(const std::wstring& text) noexcept
{
    // Loaded once into a local, so a concurrent SetDebugOutput cannot turn the tested pointer into
    // null before the call.
    if (DebugOutputFn output = g_debugOutput.load())
        output(text.c_str());
    else
        ::OutputDebugStringW(text.c_str());
}

CKLogging::DebugOutputFn CKLogging::SetDebugOutput(DebugOutputFn output) noexcept
{
    return g_debugOutput.exchange(output);
}

void CKLogging::SetApplicationName(const std::wstring& name)
{
    KMETHOD_BEGIN(L"CKLogging::SetApplicationName")
    std::lock_guard<std::mutex> lock(IdentityMutex());
    ApplicationName() = name;
    KMETHOD_END
}

void CKLogging::SetApplicationVersion(const std::wstring& version)
{
    KMETHOD_BEGIN(L"CKLogging::SetApplicationVersion")
    std::lock_guard<std::mutex> lock(IdentityMutex());
    ApplicationVersion() = version;
    KMETHOD_END
}

std::wstring CKLogging::GetApplicationName()
{
    KMETHOD_BEGIN(L"CKLogging::GetApplicationName")
    std::lock_guard<std::mutex> lock(IdentityMutex());
    // The copy is made before the lock is released.
    return ApplicationName();
    KMETHOD_END
}

std::wstring CKLogging::GetApplicationVersion()
{
    KMETHOD_BEGIN(L"CKLogging::GetApplicationVersion")
    std::lock_guard<std::mutex> lock(IdentityMutex());
    return ApplicationVersion();
    KMETHOD_END
}

void CKLogging::Init()
{
    KLOGGING_BEGIN(L"CKLogging::Init")
    Instance().InitOnce();
    KLOGGING_END
}

void CKLogging::InitOnce()
{
    KMETHOD_BEGIN(L"CKLogging::InitOnce")
    CKLockHolder holder(&m_initLock);
    // Checked again under the lock: a thread that waited while another one initialised has nothing
    // left to do.
    if (m_initialised.load())
        return;
    // The name must be set before ReadConfig, which builds the registry key from it.
    m_config.applicationName = GetApplicationName();
    m_config.applicationVersion = GetApplicationVersion();
    m_config.ReadConfig();
    // Applied after ReadConfig, which would otherwise replace the override with the registry's
    // values.
    if (!m_overrideFile.empty())
    {
        m_config.logFile = m_overrideFile;
        m_config.fileLogLevel = m_overrideLevel;
    }
    m_eventLog.SetConfig(m_config);
    m_fileLog.SetConfig(m_config);
    m_eventLog.Init();
    m_fileLog.Init();
    // Set last, because threads that see it true use m_config without the lock. If a step above
    // throws, it stays false and the next call tries again.
    m_initialised.store(true);
    KMETHOD_END
}

void CKLogging::SetFileOverride(const std::wstring& path, int level)
{
    KLOGGING_BEGIN(L"CKLogging::SetFileOverride")
    Instance().ApplyFileOverride(path, level);
    KLOGGING_END
}

void CKLogging::ApplyFileOverride(const std::wstring& path, int level)
{
    KMETHOD_BEGIN(L"CKLogging::ApplyFileOverride")
    CKLockHolder holder(&m_initLock);
    m_overrideFile = path;
    m_overrideLevel = level;
    // Before initialisation the stored override waits for InitOnce. An empty path clears it, but a
    // running logger keeps its current file.
    if (!m_initialised.load() || path.empty())
        return;
    m_config.logFile = path;
    m_config.fileLogLevel = level;
    m_fileLog.SetConfig(m_config);
    m_fileLog.Init();
    KMETHOD_END
}

void CKLogging::LogInternal(int level, const std::wstring& message)
{
    KLOGGING_BEGIN(L"CKLogging::LogInternal")
    KNesting nesting;
    if (nesting.Nested())
    {
        DebugOutput(message);
        return;
    }
    CKLogging& logging = Instance();
    if (!logging.m_initialised.load())
        logging.InitOnce();
    const CKLogConfig& config = logging.m_config;
    // Lower numbers are more severe: at KLOG_WARNING (2) an error (1) passes and an info message
    // (3) does not.
    if (level <= config.eventLogLevel)
        logging.m_eventLog.Log(level, message);
    if (level <= config.fileLogLevel && !config.logFile.empty())
        logging.m_fileLog.Log(level, message);
    KLOGGING_END
}

// A nested call answers false, so Log skips its DEBUG text. A failure swallowed by the guard ends
// at the final return and also answers false.
bool CKLogging::IsDebuggingLevelInternal()
{
    KLOGGING_BEGIN(L"CKLogging::IsDebuggingLevelInternal")
    KNesting nesting;
    if (nesting.Nested())
        return false;
    CKLogging& logging = Instance();
    if (!logging.m_initialised.load())
        logging.InitOnce();
    return logging.m_eventLog.IsDebuggingLevel() || logging.m_fileLog.IsDebuggingLevel();
    KLOGGING_END
    return false;
}
