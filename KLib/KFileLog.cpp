#include "KFileLog.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KLockHolder.h"
#include "KLogGuard.h"

void CKFileLog::Init()
{
    KLOGGING_BEGIN(L"CKFileLog::Init")
    if (!m_config.logFile.empty())
        m_lock.Init(m_config.logFile, true);
    KLOGGING_END
}

bool CKFileLog::IsDebuggingLevel()
{
    KLOGGING_BEGIN(L"CKFileLog::IsDebuggingLevel")
    return m_config.fileLogLevel > KLOG_INFO && !m_config.logFile.empty();
    KLOGGING_END
    return false;
}

std::wstring CKFileLog::LevelName(int level)
{
    KMETHOD_BEGIN(L"CKFileLog::LevelName")
    static const wchar_t* const names[] = {L"NONE", L"ERROR", L"WARNING", L"INFO", L"DEBUG", L"STACKTRACE"};
    if (level >= 0 && level < int(sizeof(names) / sizeof(names[0])))
        return names[level];
    return KFormat(L"%d", level);
    KMETHOD_END
}

std::wstring CKFileLog::NormalizeLineEnds(const std::wstring& text)
{
    KMETHOD_BEGIN(L"CKFileLog::NormalizeLineEnds")
    std::wstring out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n')
        {
            out += L"\r\n";
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        }
        else
            out += c;
    }
    return out;
    KMETHOD_END
}

std::wstring CKFileLog::RotatedName(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKFileLog::RotatedName")
    return CKFileUtilities::GetPathFromFilename(path) + CKFileUtilities::GetFilenameWithoutExtension(path) +
           L"_old" + CKFileUtilities::GetFileExtension(path);
    KMETHOD_END
}

std::wstring CKFileLog::CurrentDateTime()
{
    KMETHOD_BEGIN(L"CKFileLog::CurrentDateTime")
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    double date = 0;
    KBstr text;
    if (::SystemTimeToVariantTime(&now, &date) &&
        SUCCEEDED(::VarBstrFromDate(date, LOCALE_USER_DEFAULT, 0, text.put())) && text)
        return std::wstring(text.get(), ::SysStringLen(text.get()));
    // Without locale data: a fixed numeric date and 24-hour time.
    return KFormat(L"%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                   now.wSecond);
    KMETHOD_END
}

std::wstring CKFileLog::FormatLine(int level, const std::wstring& message)
{
    KMETHOD_BEGIN(L"CKFileLog::FormatLine")
    return KFormat(L"%s [%-10s] TID:%d : %s\n", CurrentDateTime().c_str(), LevelName(level).c_str(),
                   int(::GetCurrentThreadId()), message.c_str());
    KMETHOD_END
}

void CKFileLog::Log(int level, const std::wstring& message)
{
    KLOGGING_BEGIN(L"CKFileLog::Log")
    if (level > m_config.fileLogLevel || m_config.logFile.empty())
        return;
    const std::wstring line = NormalizeLineEnds(FormatLine(level, message));
    CKLockHolder holder(&m_lock);
    if (!holder.IsLocked())
        throw K_ERROR(KE_UNDEFINED).AddInfo(L"File", m_config.logFile);
    const std::wstring& path = m_config.logFile;
    if (CKFileUtilities::GetFileSize(path) > uint64_t(uint32_t(m_config.maxFileSize)))
        CKFileUtilities::MoveFileW(path, RotatedName(path), false);
    CKFileUtilities::WriteTextFile(path, line, true, KENC_UTF16LE);
    KLOGGING_END
}
