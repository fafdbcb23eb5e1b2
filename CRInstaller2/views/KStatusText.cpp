/*
 * Turns an install status into what a row shows. Choose maps the state to a skin string id and a
 * failure flag, Text fetches that string and fills in the path, and Show applies both to the
 * windows and their colours. The status text serves twice: whether it is empty selects the string,
 * and its content replaces the placeholder.
 */
#include "KStatusText.h"
#include "KDialogSkinXmlConfig.h"
#include "KInstallStatus.h"
#include "KMethodGuard.h"
#include "KStaticTextCtrl.h"
#include "KViewBase.h"

namespace KStatusText
{
// Only Installing and Installed look at hasPath, and only ToBeInstalled and NotInstalled look at
// uninstall.
Choice Choose(int state, bool hasPath, bool uninstall)
{
    switch (state)
    {
    case CKInstallStatus::ToBeInstalled:
        return {uninstall ? L"ids-wait-to-be-uninstalled" : L"ids-to-be-installed", false};
    case CKInstallStatus::Downloading:
        return {L"ids-downloading", false};
    case CKInstallStatus::Downloaded:
        return {L"ids-downloaded", false};
    case CKInstallStatus::Installing:
        return {hasPath ? L"ids-installing-to" : L"ids-installing", false};
    case CKInstallStatus::Installed:
        return {hasPath ? L"ids-installed-to" : L"ids-installed", false};
    case CKInstallStatus::NotInstalled:
        return {uninstall ? L"ids-uninstalled" : L"ids-not-installed", false};
    case CKInstallStatus::InstalledEarlier:
        return {L"ids-installed-earlier", false};
    case CKInstallStatus::Uninstalling:
        return {L"ids-uninstalling", false};
    case CKInstallStatus::Canceled:
        return {L"ids-canceled", false};
    case CKInstallStatus::SetupFailed:
        return {L"ids-failed-install", true};
    case CKInstallStatus::DownloadFailedHttp:
        return {L"ids-failed-http", true};
    case CKInstallStatus::DownloadCorrupted:
        return {L"ids-failed-download-corrupted", true};
    case CKInstallStatus::FileWriteFailed:
        return {L"ids-failed-file-write", true};
    default:
        // An empty id tells Show to leave the windows as they are.
        return {};
    }
}

std::wstring Text(const CKDialogSkinXmlConfig* skin, const Choice& choice, const std::wstring& path)
{
    std::wstring text = CViewBase::SkinString(skin, choice.stringId);
    // The search resumes behind the inserted path, so a path that itself contains "[PATH]" cannot
    // loop forever. For "Installed to [PATH]" and "C:\App", the match at 13 is replaced and the
    // search goes on at 19.
    if (!path.empty())
        for (size_t at = text.find(L"[PATH]"); at != std::wstring::npos;
             at = text.find(L"[PATH]", at + path.size()))
            text.replace(at, 6, path);
    return text;
}

bool Show(const CKDialogSkinXmlConfig* skin, const CKInstallStatus& status, bool uninstall, HWND text,
          CKStaticTextCtrl* textCtrl, CKStaticTextCtrl* title, COLORREF* titleColor)
{
    KMETHOD_BEGIN(L"KStatusText::Show")
    const Choice choice = Choose(status.GetState(), !status.GetText().empty(), uninstall);
    if (choice.stringId.empty())
        return false;
    ::SetWindowTextW(text, Text(skin, choice, status.GetText()).c_str());
    // Has no value until GetColor succeeds, so it is used only behind a successful call.
    COLORREF color;
    if (textCtrl && choice.failure && skin && skin->GetColor(L"c-status-failed", color))
        textCtrl->SetTextColor(color);
    if (title && skin && skin->GetColor(choice.failure ? L"c-dyn-dimmed-title" : L"c-white", color))
    {
        title->SetTextColor(color);
        // Hands the caller the colour just given to the title; untouched when the skin has none.
        if (titleColor)
            *titleColor = color;
        ::InvalidateRect(title->GetHwnd(), nullptr, TRUE);
    }
    ::InvalidateRect(text, nullptr, TRUE);
    return true;
    KMETHOD_END
}
} // namespace KStatusText
