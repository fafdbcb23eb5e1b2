#pragma once
#include "KException.h"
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

protected:
    // The platform's modal message box; a seam so that tests need not click it away.
    virtual void ShowMessage(HWND parent, const std::wstring& caption, const std::wstring& text);
};
