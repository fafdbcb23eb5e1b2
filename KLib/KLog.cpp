#include "KLog.h"
#include "KFormat.h"
#include "KLogging.h"

void Log(int level, const wchar_t* format, ...)
{
    try
    {
        // Most tracing is at DEBUG: not even formatted unless a target takes it.
        if (level >= KLOG_DEBUG && !CKLogging::IsDebuggingLevelInternal())
            return;
        va_list args;
        va_start(args, format);
        std::wstring message;
        try
        {
            message = KFormatV(format, args);
        }
        catch (...)
        {
            va_end(args);
            throw;
        }
        va_end(args);
        CKLogging::LogInternal(level, message);
    }
    catch (...)
    {
        CKLogging::DebugOutput(L"Access violation in logging function Log");
    }
}
