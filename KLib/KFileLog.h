#pragma once
#include "KLogBase.h"
#include "KMutexLock.h"
#include <string>

// The log file: UTF-16LE lines "<date time> [<LEVEL>] TID:<id> : <message>", moved to the "_old"
// name once it has grown past the maximum size. A named mutex per file lets processes take turns.
class CKFileLog : public CKLogBase
{
public:
    void Init() override;
    void Log(int level, const std::wstring& message) override;
    // Only a target with a file can take anything.
    bool IsDebuggingLevel() override;

    // The level as written in the file ("ERROR"); the number for levels outside the table.
    static std::wstring LevelName(int level);
    // Every "\r\n", lone "\r" and lone "\n" becomes "\r\n".
    static std::wstring NormalizeLineEnds(const std::wstring& text);
    // "C:\Logs\install.log" rotates to "C:\Logs\install_old.log".
    static std::wstring RotatedName(const std::wstring& path);
    // One line of the file, line ends not yet normalised.
    static std::wstring FormatLine(int level, const std::wstring& message);

private:
    static std::wstring CurrentDateTime();

    CKMutexLock m_lock;
};
