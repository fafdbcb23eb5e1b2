/*
 * Gives the views their shared life cycle: the constructor takes the writing direction from the
 * context and registers the view, Create or DoModal makes the window, and ApplySkin puts the
 * skin's fonts and texts on its controls. Messages pass through ProcessWindowMessage to the
 * overridable OnCommand and OnMessage. The context is held by reference and must outlive the view,
 * but its pointers may become null through ClearHost, so they are looked up and checked at each
 * use.
 */
#include "KViewBase.h"
#include "KDialogAppeareaceDef.h"
#include "KDialogSkinXmlConfig.h"
#include "KException.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KSubclassWnd.h"
#include "KWindowBoundary.h"

void CViewBase::Context::ClearHost()
{
    appearance = nullptr;
    flow = nullptr;
    window = nullptr;
    config = nullptr;
    tooltip = nullptr;
    mainWindow = nullptr;
    helpFile = nullptr;
    reportError = nullptr;
}

// Holds plain pointers and owns nothing; whoever walks the list has to skip null entries.
std::vector<CViewBase*>& CViewBase::GetViews()
{
    static std::vector<CViewBase*> views;
    return views;
}

CViewBase::CViewBase(Context& context, int templateId, CNameMap map)
    : CKDialog<CViewBase>(templateId), m_context(context), m_map(std::move(map))
{
    KLOGGED_BEGIN(L"CViewBase::CViewBase")
    bool rtlText = false, mirrored = false;
    // The direction is read once, here; without an appearance the view is left to right.
    if (const CKDialogAppeareaceDef* appearance = GetContext().appearance)
    {
        rtlText = appearance->IsRightToLeftText();
        mirrored = appearance->IsMirrored();
    }
    SetRightToLeft(rtlText, mirrored);
    SetMirrorByLayout(true);
    SetCustomTemplateHook(true);
    SetTransparentControls(true);
    // The prompts keep the platform's frame.
    SetCustomCaptionWanted(false);
    SetShadowWanted(false);
    SetRoundRegionWanted(false);
    GetViews().push_back(this);
    KLOGGED_END
}

CViewBase::~CViewBase()
{
    KLOGGED_BEGIN(L"CViewBase::~CViewBase")
    for (CViewBase*& view : GetViews())
        if (view == this)
            view = nullptr;
    Destroy();
    KLOGGED_END
}

// Destroys only child windows; a modal prompt has to end through its own dialog loop. The controls
// are freed after the window, since they still receive its last messages.
void CViewBase::Destroy()
{
    if (m_hWnd && (::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_CHILD))
        ::DestroyWindow(m_hWnd);
    m_controls.clear();
}

bool CViewBase::IsRightToLeftLanguage(const std::wstring& code)
{
    // Compares the whole code without regard to case: "AR" matches, "ar-EG" does not.
    return _wcsicmp(code.c_str(), L"ar") == 0 || _wcsicmp(code.c_str(), L"iw") == 0;
}

CKDialogSkinXmlConfig* CViewBase::SkinOf(CKDialogAppeareaceDef* appearance)
{
    return appearance ? &appearance->GetSkin() : nullptr;
}

CKDialogSkinXmlConfig* CViewBase::GetSkin() const
{
    return SkinOf(m_context.appearance);
}

std::wstring CViewBase::GetString(const std::wstring& id) const
{
    return SkinString(GetSkin(), id);
}

std::wstring CViewBase::SkinString(const CKDialogSkinXmlConfig* skin, const std::wstring& id)
{
    KMETHOD_BEGIN(L"CViewBase::GetString")
    return CKDialogSkinXmlConfig::UnescapeLineBreaks(skin ? skin->GetString(id).value_or(std::wstring())
                                                          : std::wstring());
    KMETHOD_END
}

void CViewBase::OnTemplateHeader(CKDialogTemplate& dialogTemplate)
{
    // Turns DS_SHELLFONT (0x48) into DS_SETFONT (0x40), so the font named in the template still
    // applies.
    dialogTemplate.style &= ~DWORD(DS_FIXEDSYS);
}

void CViewBase::OnTemplateItem(KDialogItemTemplate& item)
{
    item.followsMirror = MirrorControl(int(item.id));
}

// A second call returns the existing window and ignores the parent.
HWND CViewBase::Create(HWND parent)
{
    KMETHOD_BEGIN(L"CViewBase::Create")
    if (m_hWnd)
        return m_hWnd;
    if (!CKDialogBase::Create(parent))
        throw K_WIN32_ERROR(1001).AddInfo(L"Dialog template", GetTemplateId(), false);
    return m_hWnd;
    KMETHOD_END
}

INT_PTR CViewBase::DoModal(HWND parent)
{
    KMETHOD_BEGIN(L"CViewBase::DoModal")
    const INT_PTR result = CKDialogBase::DoModal(parent);
    m_controls.clear();
    return result;
    KMETHOD_END
}

bool CViewBase::ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // A command that OnCommand declines still reaches OnMessage, so a view can handle it in
    // either.
    if (message == WM_COMMAND && OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)))
        return true;
    return OnMessage(message, wParam, lParam, result);
}

BOOL CViewBase::OnInitDialog()
{
    KMETHOD_BEGIN(L"CViewBase::OnInitDialog")
    return CKDialogBase::OnInitDialog();
    KMETHOD_END
}

bool CViewBase::OnCommand(int, int, HWND)
{
    return false;
}

bool CViewBase::OnMessage(UINT, WPARAM, LPARAM, LRESULT&)
{
    return false;
}

// The form is loaded first because the title, fonts and texts are then looked up through m_map.
// Only a window without WS_CHILD gets the title.
void CViewBase::ApplySkin()
{
    KMETHOD_BEGIN(L"CViewBase::ApplySkin")
    CKDialogAppeareaceDef* appearance = GetContext().appearance;
    if (!appearance)
        return;
    ApplyBackground(*appearance);
    CKDialogSkinXmlConfig& skin = appearance->GetSkin();
    skin.LoadForm(&m_map);
    if (!(::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_CHILD))
        if (auto title = skin.GetFormText(m_map))
            ::SetWindowTextW(m_hWnd, title->c_str());
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    {
        const int id = ::GetDlgCtrlID(child);
        // A control's own font wins over the general one; with neither, it keeps what it has.
        if (HFONT font = skin.GetControlFont(child, m_map))
            ::SendMessageW(child, WM_SETFONT, WPARAM(font), FALSE);
        else if (HFONT general = appearance->GetControlFont())
            ::SendMessageW(child, WM_SETFONT, WPARAM(general), FALSE);
        // Controls without a name in the map keep their text.
        if (m_map.GetName(id))
            if (auto text = skin.GetControlText(id, m_map))
                ::SetWindowTextW(child, CKDialogSkinXmlConfig::UnescapeLineBreaks(*text).c_str());
    }
    KMETHOD_END
}

void CViewBase::SetItemText(int id, const std::wstring& text)
{
    if (HWND item = GetItem(id))
    {
        ::SetWindowTextW(item, text.c_str());
        ::InvalidateRect(item, nullptr, TRUE);
    }
}

std::wstring CViewBase::GetItemText(int id) const
{
    HWND item = GetItem(id);
    if (!item)
        return std::wstring();
    // Room for the terminating null; the count actually copied then sets the length, as
    // GetWindowTextLengthW may report more than there is.
    std::wstring text(size_t(::GetWindowTextLengthW(item)) + 1, L'\0');
    text.resize(size_t(::GetWindowTextW(item, text.data(), int(text.size()))));
    return text;
}

// Falls back to the log once ClearHost has removed the handler.
void CViewBase::Report(const CKException& e) const
{
    KLOGGED_BEGIN(L"CViewBase::Report")
    if (GetContext().reportError)
        GetContext().reportError(e);
    else
        Log(KLOG_ERROR, L"%s\n", e.GetFullDescription().c_str());
    KLOGGED_END
}
