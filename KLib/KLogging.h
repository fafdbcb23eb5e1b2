#pragma once
#include "KEventLog.h"
#include "KFileLog.h"
#include "KLogConfig.h"
#include "KMutexLock.h"
#include <atomic>
#include <string>

// The process-wide logger behind Log: the event log and the log file, configured once per process
// from the user's registry key of the application. Never throws; its own failures go to the debugger
// output.
class CKLogging
{
public:
    using DebugOutputFn = void (*)(const wchar_t* text);

    // Reads the configuration and starts both targets; only the first call does anything.
    static void Init();
    static void LogInternal(int level, const std::wstring& message);
    // True when a target takes DEBUG messages or more.
    static bool IsDebuggingLevelInternal();

    // The application's identity, which names the registry key, the event source and each event.
    // Set at start-up, before the first log call.
    static void SetApplicationName(const std::wstring& name);
    static void SetApplicationVersion(const std::wstring& version);
    static std::wstring GetApplicationName();
    static std::wstring GetApplicationVersion();
    // A log file named on the command line: replaces the configured file and its level. Call it at
    // start-up, while the process has one thread; a logger already running takes it at once.
    static void SetFileOverride(const std::wstring& path, int level);

    // The logger's reports about itself.
    static void DebugOutput(const std::wstring& text) noexcept;
    // Sends those reports elsewhere (tests); nullptr restores the debugger output. Returns the previous.
    static DebugOutputFn SetDebugOutput(DebugOutputFn output) noexcept;

private:
    CKLogging() = default;
    static CKLogging& Instance();
    void InitOnce();
    void ApplyFileOverride(const std::wstring& path, int level);

    CKLogConfig m_config;
    CKEventLog m_eventLog;
    CKFileLog m_fileLog;
    std::atomic<bool> m_initialised{false};
    CKMutexLock m_initLock;
    std::wstring m_overrideFile;
    int m_overrideLevel = KLOG_NONE;
};
