/*
 * Turns an exception into a text for the user, logs it with the full description, and then either
 * passes the exception to the unattended reporter or shows a message box. The default text,
 * caption and reporter are shared by all handlers in the process and guarded by one mutex, held
 * only while a value is copied in or out.
 */
#include "KUIErrorHandler.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include <mutex>

namespace
{
std::mutex g_textLock;
std::wstring g_defaultErrorText;
std::wstring g_messageCaption;
CKUIErrorHandler::UnattendedReporter g_unattended;
} // namespace

CKUIErrorHandler::~CKUIErrorHandler() = default;

void CKUIErrorHandler::SetDefaultErrorText(const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(g_textLock);
    g_defaultErrorText = text;
}

void CKUIErrorHandler::SetMessageCaption(const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(g_textLock);
    g_messageCaption = text;
}

// Returns a copy made under the lock, so a later change cannot affect the caller's text.
std::wstring CKUIErrorHandler::GetDefaultErrorText()
{
    std::lock_guard<std::mutex> lock(g_textLock);
    return g_defaultErrorText;
}

std::wstring CKUIErrorHandler::GetMessageCaption()
{
    std::lock_guard<std::mutex> lock(g_textLock);
    return g_messageCaption;
}

void CKUIErrorHandler::SetUnattendedReporter(UnattendedReporter reporter)
{
    std::lock_guard<std::mutex> lock(g_textLock);
    // An empty function clears the reporter, and errors show a message box again.
    g_unattended = std::move(reporter);
}

void CKUIErrorHandler::AddErrorSpecificInfo(std::wstring& text, const CKException& e)
{
    KMETHOD_BEGIN(L"CKUIErrorHandler::AddErrorSpecificInfo")
    CKException win32;
    // Facility 7 marks Win32 errors; without one in the record the text stays unchanged.
    if (e.HasFacility(7, &win32))
        text += L"\n\n" + win32.GetDescription(0);
    KMETHOD_END
}

void CKUIErrorHandler::HandleError(const std::wstring& message, const CKException& e, HWND parent)
{
    KMETHOD_BEGIN(L"CKUIErrorHandler::HandleError")
    std::wstring text = message.empty() ? GetDefaultErrorText() : message;
    AddErrorSpecificInfo(text, e);
    // Logged before anything is shown, since the message box blocks until the user closes it.
    Log(KLOG_ERROR, L"%s\n\n%s", text.c_str(), e.GetFullDescription().c_str());
    UnattendedReporter unattended;
    {
        std::lock_guard<std::mutex> lock(g_textLock);
        unattended = g_unattended;
    }
    // Called without the lock: the reporter ends windows, whose handlers may report again.
    if (unattended)
        unattended(e);
    else
        ShowMessage(parent, GetMessageCaption(), text);
    KMETHOD_END
}

void CKUIErrorHandler::ShowMessage(HWND parent, const std::wstring& caption, const std::wstring& text)
{
    MessageBoxW(parent, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}
