#pragma once
#include "KLog.h"
#include <cstdint>
#include <string>

// What the logger sends where. Each target holds its own copy.
class CKLogConfig
{
public:
    // Fills the levels, the file and its size from the user's key of the application; a missing key
    // or value keeps the default, and on any failure nothing changes.
    void ReadConfig();
    // "HKEY_CURRENT_USER\Software\Valdor\Logging\<application name>".
    static std::wstring RegistryKey(const std::wstring& applicationName);

    std::wstring applicationName = L"Valdor software";
    std::wstring applicationVersion;
    int32_t eventLogLevel = KLOG_WARNING;
    int32_t fileLogLevel = KLOG_NONE;
    // Empty: no file log.
    std::wstring logFile;
    int32_t maxFileSize = 0x100000;
};
