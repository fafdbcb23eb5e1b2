/*
 * Once the base class has initialised the dialog, puts the program icon on its unnamed static
 * controls, then reads the text item back, fills its placeholders and writes it again.
 */
#include "KAboutBox.h"
#include "KDialogSkinXmlConfig.h"
#include "KMethodGuard.h"
#include "KVersionHelper.h"
#include "KAboutBoxIds.h"

namespace
{
std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // placeholder cannot loop for ever.
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
} // namespace

CKAboutBox::CKAboutBox(Context& context)
    : CViewBase(context, IDD_ABOUT_BOX, CNameMap(L"about-dialog", {{IDC_ABOUT_TEXT, L"text"}, {1, L"ok"}}))
{
}

std::wstring CKAboutBox::ComposeText(const std::wstring& text, const std::wstring& version,
                                     const std::wstring& copyright)
{
    std::wstring result = CKDialogSkinXmlConfig::UnescapeLineBreaks(text);
    result = ReplaceAll(result, L"[VERSION]", version);
    return ReplaceAll(result, L"[COPYRIGHT]", CKDialogSkinXmlConfig::UnescapeLineBreaks(copyright));
}

BOOL CKAboutBox::OnInitDialog()
{
    KMETHOD_BEGIN(L"CKAboutBox::OnInitDialog")
    CViewBase::OnInitDialog();
    if (HICON icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128)))
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            if (::GetDlgCtrlID(child) == 0xFFFF || ::GetDlgCtrlID(child) == -1)
                ::SendMessageW(child, STM_SETICON, WPARAM(icon), 0);
    std::wstring version;
    try
    {
        version = CKVersionHelper::GetRunningExeVersion();
    }
    catch (const CKException& e)
    {
        // An unreadable version is reported but does not stop the box: the text then shows an
        // empty version.
        Report(e);
    }
    SetItemText(IDC_ABOUT_TEXT,
                ComposeText(GetItemText(IDC_ABOUT_TEXT), version, GetString(L"ids-copyright")));
    return TRUE;
    KMETHOD_END
}
