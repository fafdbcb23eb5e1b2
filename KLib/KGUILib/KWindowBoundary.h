#pragma once
#include "KException.h"
#include <utility>

// Window, subclass and timer procedures are noexcept: whatever their body throws is logged and kept
// as the last window error (as the worker threads keep theirs), and the procedure returns onError.
//
//     LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) noexcept
//     {
//         return KWindowBoundary::Run(L"CKThing::Proc", LRESULT(0), [&] { return Handle(w, m, wp, lp); });
//     }
namespace KWindowBoundary
{
// Call only inside a catch block: adds the boundary's stack entry, logs, and keeps the record.
void RecordCaught(const wchar_t* where) noexcept;

template <typename R, typename F> R Run(const wchar_t* where, R onError, F&& body) noexcept
{
    try
    {
        return std::forward<F>(body)();
    }
    catch (...)
    {
        RecordCaught(where);
        return onError;
    }
}
template <typename F> void Run(const wchar_t* where, F&& body) noexcept
{
    try
    {
        std::forward<F>(body)();
    }
    catch (...)
    {
        RecordCaught(where);
    }
}

// The last error recorded at a boundary of any window of the process; empty when there was none.
CKException GetLastError();
// How many errors were recorded since the start (or the last Clear).
unsigned GetErrorCount();
void Clear();
} // namespace KWindowBoundary
