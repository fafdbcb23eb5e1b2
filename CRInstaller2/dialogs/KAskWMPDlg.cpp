/*
 * Checks the registered media player and, when it is missing or too old, prompts for a newer one.
 * AskForMediaPlayer finds the player through its App Paths entry and shows CAskWMPDlg when no
 * version from 11.0.0 on is found. The dialog's help can be reached by caption button, help
 * command or WM_HELP, and all three end in ShowHelp.
 */
#include "KAskWMPDlg.h"
#include "KFileUtilities.h"
#include "KMethodGuard.h"
#include "KRegistry.h"
#include "KVersionHelper.h"
#include "KWindowServices.h"
#include "KAskDlgIds.h"

const wchar_t* const MediaPlayerPage = L"https://www.microsoft.com/windows/windowsmedia/player/download/";

CAskWMPDlg::CAskWMPDlg(Context& context)
    : CViewBase(context, IDD_ASK_DLG,
                CNameMap(L"ask-for-wmp", {{1, L"btn-ok"}, {2, L"btn-cancel"}, {IDC_ASK_TEXT, L"text"}}))
{
}

BOOL CAskWMPDlg::OnInitDialog()
{
    KMETHOD_BEGIN(L"CAskWMPDlg::OnInitDialog")
    if (!HelpFile().empty())
        ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, ::GetWindowLongW(m_hWnd, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
    return CViewBase::OnInitDialog();
    KMETHOD_END
}

std::wstring CAskWMPDlg::HelpFile() const
{
    // The lookup is optional in the context; without one the dialog behaves as if there were no
    // help file.
    const auto& lookup = GetContext().helpFile;
    return lookup ? lookup() : std::wstring();
}

void CAskWMPDlg::ShowHelp()
{
    KMETHOD_BEGIN(L"CAskWMPDlg::ShowHelp")
    const std::wstring file = HelpFile();
    if (file.empty())
        return;
    ++m_helpShown;
    // Tries the topic for this prompt first, and opens the file without a topic when that fails.
    if (!CKWindowServices::OpenHelp(m_hWnd, file, 15, 2009))
        CKWindowServices::OpenHelp(m_hWnd, file, 0, 0);
    KMETHOD_END
}

bool CAskWMPDlg::CC_OnCaptionButton(int button)
{
    KMETHOD_BEGIN(L"CAskWMPDlg::CC_OnCaptionButton")
    if (button != 3)
        return false;
    ShowHelp();
    return true;
    KMETHOD_END
}

bool CAskWMPDlg::OnCommand(int id, int, HWND)
{
    if (id != 9)
        return false;
    Act(L"CAskWMPDlg::ShowHelp", [&] { ShowHelp(); });
    return true;
}

bool CAskWMPDlg::OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result)
{
    if (message != WM_HELP)
        return false;
    Act(L"CAskWMPDlg::ShowHelp", [&] { ShowHelp(); });
    result = TRUE;
    return true;
}

bool AskForMediaPlayer(CViewBase::Context& context, HWND parent,
                       const std::function<void(const std::wstring&)>& openPage)
{
    const std::wstring registered = CKRegistry::GetStringValue(
        L"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wmplayer.exe\\", L"",
        L"");
    if (!registered.empty())
    {
        std::wstring expanded(32768, L'\0');
        const DWORD length = ::ExpandEnvironmentStringsW(registered.c_str(), expanded.data(), 32768);
        // The returned length counts the terminating null: 9 for an 8-character path, which is cut
        // to 8. Zero (failure) or more than 32768 (buffer too small) gives an empty path, which
        // leads to the prompt.
        expanded.resize(length > 0 && length <= 32768 ? length - 1 : 0);
        if (!expanded.empty() && CKFileUtilities::FileExists(expanded))
        {
            const std::wstring version = CKVersionHelper::GetFileVersion(expanded);
            if (!version.empty() && CKVersionHelper::Compare(version, L"11.0.0") >= 0)
                return true;
        }
    }
    CAskWMPDlg prompt(context);
    // Any result but OK lets the caller go on as if the player were present.
    if (prompt.DoModal(parent) != IDOK)
        return true;
    if (openPage)
        openPage(MediaPlayerPage);
    else
        CKWindowServices::ShellOpen(parent, MediaPlayerPage);
    return false;
}
