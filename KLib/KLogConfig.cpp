#include "KLogConfig.h"
#include "KLogGuard.h"
#include "KRegistry.h"
#include "KStringHelper.h"

namespace
{
const size_t kMaxLogFileChars = 520;
} // namespace

std::wstring CKLogConfig::RegistryKey(const std::wstring& applicationName)
{
    KMETHOD_BEGIN(L"CKLogConfig::RegistryKey")
    return L"HKEY_CURRENT_USER\\Software\\Valdor\\Logging\\" + applicationName;
    KMETHOD_END
}

void CKLogConfig::ReadConfig()
{
    KLOGGING_BEGIN(L"CKLogConfig::ReadConfig")
    const std::wstring key = RegistryKey(applicationName);
    CKLogConfig read = *this;
    read.eventLogLevel = int32_t(CKRegistry::GetDWORDValue(key, L"EventLogLevel", DWORD(eventLogLevel)));
    read.fileLogLevel = int32_t(CKRegistry::GetDWORDValue(key, L"FileLogLevel", DWORD(fileLogLevel)));
    read.maxFileSize = int32_t(CKRegistry::GetDWORDValue(key, L"FileMaxSize", DWORD(maxFileSize)));
    const std::wstring file = CKRegistry::GetStringValue(key, L"File", logFile);
    read.logFile = file.empty() ? file : CKStringHelper::ExpandEnvironmentStrings(file);
    // A cut path would send the log somewhere nobody asked for: only the file target is dropped, the
    // levels of the key still apply.
    if (read.logFile.size() > kMaxLogFileChars)
    {
        ::OutputDebugStringW((L"CKLogConfig: log file path too long: " + read.logFile + L"\n").c_str());
        read.logFile.clear();
    }
    *this = read;
    KLOGGING_END
}
