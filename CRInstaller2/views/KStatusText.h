#pragma once
#include <string>
#include <windows.h>

class CKDialogSkinXmlConfig;
class CKInstallStatus;
class CKStaticTextCtrl;

// The text a program's install status shows, shared by the selection rows and the progress rows.
namespace KStatusText
{
struct Choice
{
    std::wstring stringId; // empty: the state changes nothing
    bool failure = false;
};
// The skin string for a state; hasPath selects the "...-to" texts.
Choice Choose(int state, bool hasPath, bool uninstall);
// The skin text of the choice with "[PATH]" replaced by the status text when there is one; empty
// without a skin.
std::wstring Text(const CKDialogSkinXmlConfig* skin, const Choice& choice, const std::wstring& path);
// Sets the text and the colours: the status text in "c-status-failed" for a failure, the title in
// "c-dyn-dimmed-title" for a failure and "c-white" otherwise (each only when the skin has it).
// Returns false when the state changes nothing.
bool Show(const CKDialogSkinXmlConfig* skin, const CKInstallStatus& status, bool uninstall, HWND text,
          CKStaticTextCtrl* textCtrl, CKStaticTextCtrl* title, COLORREF* titleColor = nullptr);
} // namespace KStatusText
