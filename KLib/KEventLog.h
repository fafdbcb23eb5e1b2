#pragma once
#include "KHandle.h"
#include "KLogBase.h"
#include <string>
#include <windows.h>

// The platform event log, as an event source named after the application. Its message module
// "KEventMessages.dll" in the temporary directory shows each event's text as it is.
class CKEventLog : public CKLogBase
{
public:
    static constexpr const wchar_t* kLibraryVersion = L"0.7.371";
    static constexpr const wchar_t* kMessageModuleName = L"KEventMessages.dll";

    void Init() override;
    void Log(int level, const std::wstring& message) override;
    bool IsDebuggingLevel() override;
    // Deregisters the event source; nothing is reported afterwards.
    void Close();
    bool HasEventSource() const { return m_source.valid(); }

    // Error for level 1, warning for level 2, information otherwise.
    static WORD EventType(int level);
    // "<application name> <version> (KLib <library version>)", a blank line, then the message.
    static std::wstring EventText(const CKLogConfig& config, const std::wstring& message);
    // The registration of an event source of that name in the Application log.
    static std::wstring SourceKey(const std::wstring& applicationName);
    // The message module's path, written there when it is missing, and the source's registry values.
    static void RegisterResources(const std::wstring& applicationName);

private:
    static void WriteMessageModule(const std::wstring& path);

    KEventSourceHandle m_source;
};
