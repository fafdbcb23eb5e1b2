#include "KUILanguage.h"
#include "KDialogAppeareaceDef.h"
#include "KDialogBase.h"
#include "KInstallConfig.h"
#include "KLanguageCodes.h"
#include "KMessageDialog.h"
#include "KMethodGuard.h"
#include "KUIErrorHandler.h"
#include "KViewBase.h"
#include <map>

namespace
{
std::map<int, std::wstring>& ButtonTexts()
{
    static std::map<int, std::wstring> texts;
    return texts;
}

bool& PreviousRightToLeft()
{
    static bool rtl = false;
    return rtl;
}
} // namespace

void SetUILanguage(const std::wstring& code, InstallMode, CViewBase::Context& context)
{
    KMETHOD_BEGIN(L"SetUILanguage")
    SetCurrentLanguageId(LanguageCodeToId(code));
    if (context.config)
        context.config->SetLanguage(code);
    const bool rtl = CViewBase::IsRightToLeftLanguage(code);
    if (context.appearance)
        context.appearance->SetLanguage(code);
    if (rtl != PreviousRightToLeft())
    {
        context.rowPictures.SetRightToLeft(rtl);
        if (context.appearance)
        {
            CNameMap titleMap(L"program-title-view", {});
            if (CKFormAppearance* record = context.appearance->GetSkin().LoadForm(&titleMap))
                if (record->backgroundImage && record->formId == L"program-title-view")
                    CRowPictures::Mirror(*record->backgroundImage);
        }
        PreviousRightToLeft() = rtl;
    }
    for (CViewBase* view : CViewBase::GetViews())
        if (view)
            view->SetRightToLeft(rtl, rtl);
    // The toolkit's dialogs made from now on (message boxes, the wait dialog) read the same way.
    CKDialogBase::SetDefaultRightToLeft(rtl, rtl);
    LoadCommonUIStrings(CViewBase::SkinOf(context.appearance));
    KMETHOD_END
}

void LoadCommonUIStrings(const CKDialogSkinXmlConfig* skin)
{
    KMETHOD_BEGIN(L"LoadCommonUIStrings")
    auto& texts = ButtonTexts();
    texts[1] = CViewBase::SkinString(skin, L"ids-ok");
    texts[2] = CViewBase::SkinString(skin, L"ids-cancel");
    texts[6] = CViewBase::SkinString(skin, L"ids-yes");
    texts[7] = CViewBase::SkinString(skin, L"ids-no");
    // Every message dialog shows these texts on its buttons.
    for (const auto& [result, text] : texts)
        CKMessageDialog::SetButtonText(result, text);
    CKUIErrorHandler::SetDefaultErrorText(CViewBase::SkinString(skin, L"ids-def-error"));
    CKUIErrorHandler::SetMessageCaption(CViewBase::SkinString(skin, L"ids-app-name"));
    KMETHOD_END
}

std::wstring GetCommonButtonText(int result)
{
    auto it = ButtonTexts().find(result);
    return it == ButtonTexts().end() ? std::wstring() : it->second;
}
