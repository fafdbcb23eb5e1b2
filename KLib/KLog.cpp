#include "KLog.h"
#include "KFormat.h"
#include <windows.h>

// Interim target until the process-wide logger lands: the debugger output.
void Log(int level, const wchar_t* format, ...)
{
    if (level >= KLOG_DEBUG)
        return;
    va_list args;
    va_start(args, format);
    std::wstring s = KFormatV(format, args);
    va_end(args);
    OutputDebugStringW(s.c_str());
}
