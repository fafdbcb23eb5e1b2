#pragma once
#include <functional>
#include <string>
#include <windows.h>

// Start-up's door to the skinned message dialog (kept apart from the skin reader's headers).
class CKStartupMessageDialog
{
public:
    // Modal; the pressed button. Falls back to the platform's box when the dialog cannot be made.
    static int Show(HWND parent, const std::wstring& text, const std::wstring& caption, UINT style);
    // The standard button texts every message dialog shares.
    static void LoadButtonTexts(const std::function<std::wstring(const std::wstring&)>& getString);
};
