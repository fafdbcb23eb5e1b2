// Shows one of the toolkit's dialogs with a skin and a language, and closes it after a while: the
// screenshot script photographs it meanwhile.
//
//     KDialogShow <skin folder> <language code> message|wait <milliseconds>
#include "KDialogAppeareaceDef.h"
#include "KFont.h"
#include "KGdiPlus.h"
#include "KMessageDialog.h"
#include "KWaitDialog.h"
#include <cstdio>
#include <cwchar>
#include <string>

namespace
{
BOOL CALLBACK CloseDialogs(HWND hwnd, LPARAM)
{
    PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

void CALLBACK OnTimeUp(HWND, UINT, UINT_PTR, DWORD)
{
    EnumThreadWindows(GetCurrentThreadId(), CloseDialogs, 0);
}

int Show(const std::wstring& folder, const std::wstring& language, const std::wstring& kind,
         UINT milliseconds)
{
    CKFont::LoadFontsFromExeResources({228});
    CKDialogAppeareaceDef appearance;
    appearance.SetLanguage(language);
    CKDialogSkinXmlConfig& skin = appearance.GetSkin();
    skin.LoadFile(folder);
    skin.LoadSkin(&skin.GetDocument());
    appearance.SetUseSkinStrings(true);
    CKDialogBase::SetAppearance(&appearance);
    CKDialogBase::SetDefaultRightToLeft(appearance.IsRightToLeftText(), appearance.IsMirrored());
    auto text = [&](const wchar_t* id) { return skin.GetString(id).value_or(std::wstring()); };
    KMessageBoxSettings::SetStringSource([&](const std::wstring& id) { return skin.GetString(id); });
    CKMessageDialog::LoadButtonTexts([&](const std::wstring& id) { return text(id.c_str()); });
    CKMessageDialog::LoadWarningPicture(skin);
    CKWaitDialog::LoadWaitPictures(skin);
    auto shadow = std::make_shared<CKImage>();
    shadow->Load(skin.GetFixedPicturePath(L"shadow"));
    shadow->Premultiply();
    CKDialogBase::SetShadowPicture(shadow);

    SetTimer(nullptr, 0, milliseconds, OnTimeUp);
    int result;
    if (kind == L"wait")
    {
        CKWaitDialog wait;
        wait.m_title = text(L"ids-downloading-updates-title");
        wait.m_message = text(L"ids-downloading-updates");
        wait.m_buttonText = text(L"ids-cancel");
        wait.SetShowDelay(0);
        result = wait.ShowModal(nullptr) ? 0 : 1;
    }
    else
    {
        std::wstring message = text(L"ids-uninstall-conflicting");
        if (message.empty())
            message = text(L"ids-def-error");
        result = KMessageBox(message, nullptr, L"", MB_YESNOCANCEL, MB_ICONWARNING);
    }
    CKDialogBase::SetAppearance(nullptr);
    return result;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 5)
    {
        std::fwprintf(stderr, L"usage: KDialogShow <skin folder> <language> message|wait <milliseconds>\n");
        return 2;
    }
    CKGdiPlus gdiplus;
    try
    {
        return Show(argv[1], argv[2], argv[3], UINT(_wtoi(argv[4])));
    }
    catch (const CKException& e)
    {
        std::fwprintf(stderr, L"%ls\n", e.GetFullDescription().c_str());
        return 1;
    }
}
