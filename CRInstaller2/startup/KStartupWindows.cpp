#include "KStartupWindows.h"
#include "KAskDotnetDlg.h"
#include "KDialogAppeareaceDef.h"
#include "KImage.h"
#include "KInstallConfig.h"
#include "KLog.h"
#include "KMainDlg.h"
#include "KMessageDialog.h"
#include "KMethodGuard.h"
#include "KSharedImages.h"
#include "KStartupMessageDialog.h"
#include "KStartupSequence.h"
#include "KStringHelper.h"
#include "KUILanguage.h"
#include "KUIErrorHandler.h"
#include "KViewBase.h"
#include "KWaitDialog.h"
#include "KWindowServices.h"
#include <memory>

namespace
{
CKDialogAppeareaceDef& ProcessAppearance()
{
    static CKDialogAppeareaceDef appearance; // the program has exactly one
    return appearance;
}

std::wstring SkinText(const std::wstring& id)
{
    return ProcessAppearance().GetSkin().GetString(id).value_or(std::wstring());
}

// Wine draws a layered window black where it should be transparent and, without a window manager,
// stacks it over its dialog: there the drop shadow would hide the window it belongs to.
bool LayeredWindowsHideDialogs()
{
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void LoadButtonTexts()
{
    CKStartupMessageDialog::LoadButtonTexts(SkinText);
    CKMessageDialog::LoadButtonTexts(SkinText);
}
} // namespace

CKStartupWindows CKStartupWindows::Defaults()
{
    CKStartupWindows w;
    // What start-up's prompts and the main dialog's views share, for as long as the windows live.
    auto context = std::make_shared<CViewBase::Context>();
    w.appearance = ProcessAppearance;
    w.prepareWindows = [context](CKDialogAppeareaceDef& appearance) {
        // Every skinned window of the process draws from this appearance.
        CKDialogBase::SetAppearance(&appearance);
        context->appearance = &appearance;
        CKDialogSkinXmlConfig& skin = appearance.GetSkin();
        KMessageBoxSettings::SetStringSource(
            [](const std::wstring& id) { return ProcessAppearance().GetSkin().GetString(id); });
        CKMessageDialog::LoadWarningPicture(skin);
        // The animation is the shared pictures' when they came from the skin's folder: read once.
        std::vector<std::shared_ptr<const CKImage>> frames;
        for (int i = 1; i <= 8; ++i)
            if (auto frame =
                    CKSharedImages::GetSharedFrom(skin.GetSkinFolder(), L"anim_wait_" + std::to_wstring(i)))
                frames.push_back(std::move(frame));
        if (frames.size() == 8)
            CKWaitDialog::SetWaitPictures(std::move(frames));
        else
            CKWaitDialog::LoadWaitPictures(skin);
        if (CKSharedImages::Get(L"shadow") && !LayeredWindowsHideDialogs())
            CKDialogBase::SetShadowPicture(CKSharedImages::GetShared(L"shadow"));
        // The warning picture is the blended copy loaded above: the shared one is unblended.
        CKStartupMessageDialog::LoadButtonTexts(SkinText);
    };
    w.setUILanguage = [context](const std::wstring& code, InstallMode installMode) {
        CKDialogAppeareaceDef& appearance = ProcessAppearance();
        appearance.SetLanguage(code);
        SetUILanguage(code, installMode, *context);
        LoadButtonTexts();
        CKUIErrorHandler::SetDefaultErrorText(SkinText(L"ids-def-error"));
        CKUIErrorHandler::SetMessageCaption(SkinText(L"ids-app-name"));
    };
    w.askDotnet = [context](HWND parent) {
        CAskDotnetDlg prompt(*context);
        const INT_PTR result = prompt.DoModal(parent);
        return result == IDOK ? IDOK : IDCANCEL;
    };
    w.showMessage = CKStartupMessageDialog::Show;
    w.runMainDialog = [context](const CKMainDialogStart& start) -> bool {
        const wchar_t* const kMethodName_ = L"CKStartupWindows::runMainDialog";
        context->config = &start.config;
        CMainDlg dialog(start.installMode, start.config, *context);
        dialog.SetUnattended(start.quiet);
        dialog.GetFlow().SetNoRestart(start.noRestart);
        dialog.SetStartupLanguage(start.languageCode);
        dialog.GetFlow().SetURLOverride(start.urlOverride);
        dialog.GetFlow().SetSetupConfigPath(CKStartupSequence::SetupConfigFile);
        dialog.SetInstanceLock(&start.instanceLock);
        KMessageBoxSettings::SetHelp(start.installMode == InstallMode::Uninstall, dialog.GetHelpFile());
        // Every error a window of the run meets ends an unattended run instead of waiting for a click.
        struct UnattendedScope
        {
            ~UnattendedScope() { CKUIErrorHandler::SetUnattendedReporter(nullptr); }
        } scope;
        if (start.quiet)
            CKUIErrorHandler::SetUnattendedReporter([&dialog](const CKException&) { dialog.EndFailedRun(); });
        if (dialog.DoModal(start.parent) == -1)
            throw K_WIN32_ERROR(KE_NOT_INITIALIZED).AddInfo(L"dialog", L"CRIL Main Window");
        if (start.failed)
            *start.failed = dialog.GetFlow().HasFailures();
        return dialog.GetFlow().IsRebootRequired();
    };
    w.openUrl = [](const std::wstring& url) {
        if (!CKWindowServices::ShellOpen(nullptr, url))
            Log(KLOG_WARNING, L"The address could not be opened: %s\n", url.c_str());
    };
    return w;
}
