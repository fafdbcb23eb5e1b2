// Shows one of the toolkit's dialogs with a skin and a language, and closes it after a while: the
// screenshot script photographs it meanwhile.
//
//     KDialogShow <skin folder> <language code> message|wait <milliseconds> [<marker file>]
//
// Once the dialog is on screen and painted, the marker file receives its window rectangle
// ("left top width height"), so that the script takes the picture then and crops it.
#include "KDialogAppeareaceDef.h"
#include "KFont.h"
#include "KGdiPlus.h"
#include "KMessageDialog.h"
#include "KWaitDialog.h"
#include "KHandle.h"
#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>

namespace
{
std::wstring g_marker;
bool g_markerWritten = false;

BOOL CALLBACK FindShownDialog(HWND hwnd, LPARAM found)
{
    wchar_t name[16] = {};
    ::GetClassNameW(hwnd, name, 16);
    if (std::wstring(name) != L"#32770" || !::IsWindowVisible(hwnd))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
}

BOOL CALLBACK CloseDialogs(HWND hwnd, LPARAM)
{
    PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

// Writes the marker once the dialog shows: every part painted first, so that nothing is caught
// half drawn. The script deletes the marker when it has taken the picture, which ends the show.
void CALLBACK OnShownCheck(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (g_markerWritten)
    {
        if (::GetFileAttributesW(g_marker.c_str()) == INVALID_FILE_ATTRIBUTES)
        {
            ::KillTimer(nullptr, timer);
            EnumThreadWindows(GetCurrentThreadId(), CloseDialogs, 0);
        }
        return;
    }
    HWND dialog = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindShownDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || g_marker.empty())
        return;
    g_markerWritten = true;
    ::RedrawWindow(dialog, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT rc{};
    ::GetWindowRect(dialog, &rc);
    char line[80];
    const int n = std::snprintf(line, sizeof(line), "%ld %ld %ld %ld\n", rc.left, rc.top, rc.right - rc.left,
                                rc.bottom - rc.top);
    KFileHandle file(::CreateFileW(g_marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (file)
        ::WriteFile(file.get(), line, DWORD(n), &written, nullptr);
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
    // No drop shadow: Wine shows a layered window's transparent pixels black (and may stack it over
    // the dialog without a window manager), so a picture of it would only hide the dialog.

    SetTimer(nullptr, 0, milliseconds, OnTimeUp);
    SetTimer(nullptr, 0, 200, OnShownCheck);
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
        // The program names a real message carries.
        for (const auto& [from, to] : {std::pair<std::wstring, std::wstring>{L"[APP1]", L"Valdor PC Suite"},
                                       {L"[APP2]", L"Valdor Phone Backup"}})
            for (size_t pos = message.find(from); pos != std::wstring::npos; pos = message.find(from, pos))
                message.replace(pos, from.size(), to);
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
        std::fwprintf(
            stderr, L"usage: KDialogShow <skin folder> <language> message|wait <milliseconds> [<marker>]\n");
        return 2;
    }
    if (argc > 5)
        g_marker = argv[5];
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
