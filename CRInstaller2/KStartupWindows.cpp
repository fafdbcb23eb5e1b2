/*
 * Supplies the default callbacks through which the start-up shows its windows, all of them sharing
 * one appearance object for the whole process. The callbacks that show skin texts fetch them when
 * they run, so they use the skin and language that object holds at that moment. Button captions
 * and the error handler's texts are pushed out instead, and change only when setUILanguage runs
 * again.
 */
#include "KStartupWindows.h"
#include "KDialogAppeareaceDef.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KSharedImages.h"
#include "KStartupMessageDialog.h"
#include "KUIErrorHandler.h"
#include "KWindowServices.h"

namespace
{
// An id without a text gives an empty string, so a gap in the skin shows as a blank caption and
// raises nothing here.
std::wstring SkinText(CKDialogAppeareaceDef& appearance, const wchar_t* id)
{
    return appearance.GetSkin().GetString(id).value_or(std::wstring());
}

CKDialogAppeareaceDef& ProcessAppearance()
{
    static CKDialogAppeareaceDef appearance; // the program has exactly one
    return appearance;
}

void LoadButtonTexts()
{
    CKStartupMessageDialog::LoadButtonTexts([](const std::wstring& id) {
        return ProcessAppearance().GetSkin().GetString(id).value_or(std::wstring());
    });
}
} // namespace

// Until the .NET prompt and the main window are part of the program, the prompt falls back to the
// platform's message box and the main window is reported missing.
CKStartupWindows CKStartupWindows::Defaults()
{
    CKStartupWindows w;
    w.appearance = ProcessAppearance;
    w.prepareWindows = [](CKDialogAppeareaceDef&) {
        CKStartupMessageDialog::Prepare(
            CKSharedImages::GetShared(L"icon_exclamation"), [](const std::wstring& id) {
                return ProcessAppearance().GetSkin().GetString(id).value_or(std::wstring());
            });
    };
    // The language is set before any text is read, because each text below is looked up in it. The
    // second argument is not used.
    w.setUILanguage = [](const std::wstring& code, int) {
        CKDialogAppeareaceDef& appearance = ProcessAppearance();
        appearance.SetLanguage(code);
        LoadButtonTexts();
        CKUIErrorHandler::SetDefaultErrorText(SkinText(appearance, L"ids-def-error"));
        CKUIErrorHandler::SetMessageCaption(SkinText(appearance, L"ids-app-name"));
    };
    w.askDotnet = [](HWND parent) {
        CKDialogAppeareaceDef& appearance = ProcessAppearance();
        return ::MessageBoxW(parent, SkinText(appearance, L"ids-run-dotnet-setup").c_str(),
                             SkinText(appearance, L"ids-run-dotnet-setup-title").c_str(),
                             MB_OKCANCEL | MB_ICONQUESTION);
    };
    w.showMessage = CKStartupMessageDialog::Show;
    w.runMainDialog = [](const CKMainDialogStart&) -> bool {
        const wchar_t* const kMethodName_ = L"CKStartupWindows::runMainDialog";
        throw K_ERROR_MSG(L"The main window is not part of this build.", KE_NOT_INITIALIZED);
    };
    // A failed open is only logged, so the caller goes on as if the page had been shown.
    w.openUrl = [](const std::wstring& url) {
        if (!CKWindowServices::ShellOpen(nullptr, url))
            Log(KLOG_WARNING, L"The address could not be opened: %s\n", url.c_str());
    };
    return w;
}
