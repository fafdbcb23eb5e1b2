#pragma once
#include "KException.h"
#include <functional>
#include <string>
#include <windows.h>

// Shows an error to the user and logs it. Windows of the toolkit and the wizard derive from it.
class CKUIErrorHandler
{
public:
    virtual ~CKUIErrorHandler();
    virtual void HandleError(const std::wstring& message, const CKException& e, HWND parent);

    // Appends the system's explanation of a Win32 failure in the record to the text shown.
    static void AddErrorSpecificInfo(std::wstring& text, const CKException& e);

    static void SetDefaultErrorText(const std::wstring& text);
    static void SetMessageCaption(const std::wstring& text);
    static std::wstring GetDefaultErrorText();
    static std::wstring GetMessageCaption();

    // An unattended run has nobody to show an error to: while a reporter is set, HandleError logs
    // the error and hands it to the reporter (which ends the run) instead of showing any window.
    // Set and cleared on the window thread, by the run that owns the windows.
    using UnattendedReporter = std::function<void(const CKException& e)>;
    static void SetUnattendedReporter(UnattendedReporter reporter);

protected:
    // The platform's modal message box; a seam so that tests need not click it away.
    virtual void ShowMessage(HWND parent, const std::wstring& caption, const std::wstring& text);
};
