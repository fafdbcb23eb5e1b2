#pragma once
// The guard of the logger's own operations. Logging never fails its caller: whatever leaves the body
// is reported to the debugger output and swallowed, and the message being logged is lost.
//
//     void CKFileLog::Log(...)
//     {
//         KLOGGING_BEGIN(L"CKFileLog::Log")
//         ...
//         KLOGGING_END
//     }
//
// K_ERROR and friends of KMethodGuard.h work inside the body.
#include "KMethodGuard.h"

namespace KLogGuard
{
// Reports the exception in flight: a CKException with its whole record, anything else as a fault.
void ReportFailure(const wchar_t* function, const char* file, int line) noexcept;
} // namespace KLogGuard

#define KLOGGING_BEGIN(function) KMETHOD_BEGIN(function)
#define KLOGGING_END                                                                                         \
    }                                                                                                        \
    catch (...)                                                                                              \
    {                                                                                                        \
        ::KLogGuard::ReportFailure(kMethodName_, __FILE__, kMethodLine_);                                    \
    }
