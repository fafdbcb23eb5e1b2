#pragma once

enum KLogLevel : int
{
    KLOG_NONE = 0,
    KLOG_ERROR = 1,
    KLOG_WARNING = 2,
    KLOG_INFO = 3,
    KLOG_DEBUG = 4,
    KLOG_STACKTRACE = 5,
};

// The one logging entry of the system: printf-style wide formatting (%s takes a wide string).
// Never throws. DEBUG and above are not even formatted unless some target logs at that level.
void Log(int level, const wchar_t* format, ...);
