#pragma once
#include "KException.h"
#include <functional>
#include <utility>

// The one place where the window code catches. Window, subclass and timer procedures are noexcept:
// whatever their body throws is logged and kept as the last window error (as the worker threads
// keep theirs), and the procedure returns onError.
//
//     LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) noexcept
//     {
//         return KWindowBoundary::Run(L"CKThing::Proc", LRESULT(0), [&] { return Handle(w, m, wp, lp); });
//     }
//
// A user action (a button, a command, a message a window acts on) instead hands its error to its
// window's error handler, which shows it or, in an unattended run, ends the run:
//
//     KWindowBoundary::Action(L"CMainDlg::OnButton1", [&] { m_flow->OnButton1(); }, reportError);
namespace KWindowBoundary
{
using Reporter = std::function<void(const CKException& e)>;

// Call only inside a catch block: adds the boundary's stack entry, logs, and keeps the record.
void RecordCaught(const wchar_t* where) noexcept;
// Call only inside a catch block: adds the action's stack entry and hands the record to report; an
// error of the reporter itself is recorded as above.
void ReportCaught(const wchar_t* where, const Reporter& report) noexcept;

template <typename F> void Action(const wchar_t* where, F&& body, const Reporter& report) noexcept
{
    try
    {
        std::forward<F>(body)();
    }
    catch (...)
    {
        ReportCaught(where, report);
    }
}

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
