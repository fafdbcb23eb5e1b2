/*
 * Shows start-up messages in the skinned dialog and passes the shared button texts on to it.
 */
#include "KStartupMessageDialog.h"
#include "KMessageDialog.h"

int CKStartupMessageDialog::Show(HWND parent, const std::wstring& text, const std::wstring& caption,
                                 UINT style)
{
    CKMessageDialog dialog;
    dialog.SetTitle(caption);
    dialog.SetText(text);
    // The masks split style into its parts: MB_YESNO | MB_ICONSTOP gives 0x04 for the buttons and
    // 0x10 for the icon.
    dialog.SetButtons(style & MB_TYPEMASK);
    dialog.SetIcon(style & MB_ICONMASK);
    const INT_PTR result = dialog.DoModal(parent);
    // A dialog that could not be made still has its message told.
    if (result == -1)
        return ::MessageBoxW(parent, text.c_str(), caption.c_str(), style);
    return int(result);
}

void CKStartupMessageDialog::LoadButtonTexts(
    const std::function<std::wstring(const std::wstring&)>& getString)
{
    CKMessageDialog::LoadButtonTexts(getString);
}
