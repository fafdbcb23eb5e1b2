/*
 * Turns whatever exception escapes a guarded body into a CKException that names the method, file
 * and line. Convert rethrows the exception in flight to learn its type, so Rethrow and LogCaught
 * must be called inside a catch block; with nothing in flight the process would terminate. Rethrow
 * hands the record to the next guard up, while LogCaught ends it in the log.
 */
#include "KMethodGuard.h"
#include "KFormat.h"
#include "KLog.h"
#include <comdef.h>
#include <exception>

namespace KMethodGuard
{
// Both kinds of slash count: "src/KLib\KFile.cpp" gives "KFile.cpp". A null gives an empty name.
std::wstring SourceName(const char* file)
{
    std::string f = file ? file : "";
    size_t slash = f.find_last_of("/\\");
    return KAnsiToWide(slash == std::string::npos ? f : f.substr(slash + 1));
}

namespace
{
CKException Convert(const wchar_t* function, const std::wstring& file, int line)
{
    try
    {
        throw;
    }
    catch (_com_error& e)
    {
        IErrorInfo* info = e.ErrorInfo();
        std::wstring description, helpFile;
        if (info)
        {
            BSTR b = nullptr;
            if (SUCCEEDED(info->GetDescription(&b)) && b)
                description = b;
            SysFreeString(b);
            // Cleared because the next call may fail without writing it, and the freed string
            // would then be freed again.
            b = nullptr;
            if (SUCCEEDED(info->GetHelpFile(&b)) && b)
                helpFile = b;
            SysFreeString(b);
            info->Release();
        }
        const wchar_t* standard = e.ErrorMessage();
        CKException ex(int32_t(e.Error()), description, standard ? standard : L"", helpFile);
        ex.AddEntry(L"", KE_STACKTRACE, file, line, function);
        return ex;
    }
    catch (CKException& e)
    {
        // An exception that passes three guards gains three entries, one from each.
        e.AddEntry(KErrorMessage(KE_STACKTRACE), KE_STACKTRACE, file, line, function);
        return e;
    }
    catch (std::exception& e)
    {
        return CKException(std::wstring(KErrorMessage(KE_STD_EXCEPTION)) + KAnsiToWide(e.what()),
                           KE_STD_EXCEPTION, file, line, function);
    }
    catch (const char* s)
    {
        return CKException(std::wstring(KErrorMessage(KE_CHAR_EXCEPTION)) + KAnsiToWide(s ? s : ""),
                           KE_CHAR_EXCEPTION, file, line, function);
    }
    catch (const wchar_t* s)
    {
        return CKException(std::wstring(KErrorMessage(KE_WCHAR_EXCEPTION)) + (s ? s : L""), KE_WCHAR_EXCEPTION,
                           file, line, function);
    }
    catch (...)
    {
        return CKException(KErrorMessage(KE_UNHANDLED), KE_UNHANDLED, file, line, function);
    }
}
} // namespace

void Rethrow(const wchar_t* function, const char* file, int line)
{
    throw Convert(function, SourceName(file), line);
}

void LogCaught(const wchar_t* function, const char* file, int line) noexcept
{
    // Building the record may itself throw, and leaving a noexcept function that way would end the
    // process; the message is given up instead.
    try
    {
        std::wstring source = SourceName(file);
        CKException e = Convert(function, source, line);
        Log(KLOG_WARNING, L"Exception caught in %s (%s : %d)\n", function, source.c_str(), line);
        Log(KLOG_WARNING, L"%s\n", e.GetFullDescription().c_str());
    }
    catch (...)
    {
    }
}
} // namespace KMethodGuard
