#pragma once
#include "KException.h"

// The method guard. Every method body of the system runs inside it:
//
//     void CKFile::Open(...)
//     {
//         KMETHOD_BEGIN(L"CKFile::Open")
//         ...
//         KMETHOD_END
//     }
//
// Whatever leaves the body leaves as a CKException with one more stack entry (name, file, guard line).
// K_ERROR / K_WIN32_ERROR build the records raised inside a guarded body.

namespace KMethodGuard
{
// Turns the exception in flight into a CKException with the stack entry added, and throws it.
[[noreturn]] void Rethrow(const wchar_t* function, const char* file, int line);
// Logs the exception in flight at WARNING instead of throwing (constructors, destructors, handlers).
void LogCaught(const wchar_t* function, const char* file, int line) noexcept;
// The file name without its directories, as it appears in records.
std::wstring SourceName(const char* file);
} // namespace KMethodGuard

#define KMETHOD_BEGIN(function)                                                                              \
    const wchar_t* const kMethodName_ = function;                                                            \
    const int kMethodLine_ = __LINE__;                                                                       \
    try                                                                                                      \
    {

#define KMETHOD_END                                                                                          \
    }                                                                                                        \
    catch (...)                                                                                              \
    {                                                                                                        \
        ::KMethodGuard::Rethrow(kMethodName_, __FILE__, kMethodLine_);                                       \
    }

// The logging guard, for functions that must not throw.
#define KLOGGED_BEGIN(function) KMETHOD_BEGIN(function)
#define KLOGGED_END                                                                                          \
    }                                                                                                        \
    catch (...)                                                                                              \
    {                                                                                                        \
        ::KMethodGuard::LogCaught(kMethodName_, __FILE__, kMethodLine_);                                     \
    }

// A record raised here: K_ERROR(code) takes the table's message, K_ERROR_MSG a message of its own.
#define K_ERROR(code)                                                                                        \
    CKException(KErrorMessage(code), (code), ::KMethodGuard::SourceName(__FILE__), __LINE__, kMethodName_)
#define K_ERROR_MSG(message, code)                                                                           \
    CKException((message), (code), ::KMethodGuard::SourceName(__FILE__), __LINE__, kMethodName_)
// A platform failure: the system's entry for the error number, then the method's own entry.
#define K_WIN32_ERROR_CODE(error, code)                                                                      \
    CKException::FromWin32((error), ::KMethodGuard::SourceName(__FILE__), __LINE__, kMethodName_)            \
        .AddEntry(KErrorMessage(code), (code), ::KMethodGuard::SourceName(__FILE__), __LINE__, kMethodName_)
#define K_WIN32_ERROR(code) K_WIN32_ERROR_CODE(::GetLastError(), code)
// A failure of the runtime library: its own text for the error number, or "Undefined error.".
#define K_RUNTIME_ERROR(err)                                                                                 \
    CKException::FromRuntimeError((err), ::KMethodGuard::SourceName(__FILE__), __LINE__, kMethodName_)
// Only the system's entry for the error number, for failures that carry no message of their own.
#define K_SYSTEM_ERROR_CODE(error)                                                                           \
    CKException::FromWin32((error), ::KMethodGuard::SourceName(__FILE__), __LINE__, kMethodName_)
#define K_SYSTEM_ERROR() K_SYSTEM_ERROR_CODE(::GetLastError())
// Adds the method's own entry to a record that is already in flight (a callee's failure).
#define K_ADD_ENTRY(exception, code)                                                                         \
    (exception).AddEntry(KErrorMessage(code), (code), ::KMethodGuard::SourceName(__FILE__), __LINE__,       \
                         kMethodName_)
