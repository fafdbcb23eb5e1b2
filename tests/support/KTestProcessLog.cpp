// Every message of a test process goes to a log file of its own, so that its tests can
// read what was logged. Set up before main: the logger reads its configuration at the first message.
#include "KFileUtilities.h"
#include "KLogConfig.h"
#include "KLogging.h"
#include "KRegistry.h"
#include "KTestProcessLog.h"
#include "KTestSupport.h"
#include <cstring>
#include <windows.h>

namespace
{
class ProcessLog
{
public:
    ProcessLog()
    {
        try
        {
            wchar_t exe[MAX_PATH] = L"";
            ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
            std::wstring name = exe;
            name = name.substr(name.find_last_of(L"\\/") + 1);
            name = name.substr(0, name.rfind(L'.'));
            const std::wstring app = name + L" " + std::to_wstring(::GetCurrentProcessId());
            // Before anything below can log: the first message reads the configuration.
            CKLogging::SetApplicationName(app);
            m_key = CKLogConfig::RegistryKey(app);
            m_file = CKFileUtilities::ConcatPathname(CKFileUtilities::GetTempDirectory(), app + L".log");
            CKRegistry::SetValue(m_key, L"File", m_file);
            CKRegistry::SetValue(m_key, L"FileLogLevel", DWORD(KLOG_DEBUG));
            CKRegistry::SetValue(m_key, L"EventLogLevel", DWORD(KLOG_NONE));
            CKRegistry::SetValue(m_key, L"FileMaxSize", DWORD(256u << 20));
        }
        catch (...)
        {
        }
    }
    ~ProcessLog()
    {
        try
        {
            CKRegistry::DeleteRecursively(m_key);
        }
        catch (...)
        {
        }
        ::DeleteFileW(m_file.c_str());
    }
    std::wstring m_key, m_file;
};

ProcessLog& Instance()
{
    static ProcessLog log;
    return log;
}
// Constructed before main, whichever suite source logs first.
ProcessLog& g_early = Instance();
} // namespace

std::wstring ktest::ProcessLogText()
{
    const std::string bytes = ReadBytes(Instance().m_file);
    std::wstring text(bytes.size() / 2, L'\0');
    std::memcpy(&text[0], bytes.data(), text.size() * 2);
    if (!text.empty() && text[0] == 0xFEFF)
        text.erase(0, 1);
    return text;
}
