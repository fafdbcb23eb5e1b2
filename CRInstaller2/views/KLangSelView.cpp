#include "KLangSelView.h"
#include "KSharedImages.h"
#include "KDialogAppeareaceDef.h"
#include "KDialogSkinXmlConfig.h"
#include "KInstallConfig.h"
#include "KLangListBox.h"
#include "KLanguageCodes.h"
#include "KMethodGuard.h"
#include "KProgramViewBase.h"
#include "KStaticTextCtrl.h"
#include "KLangSelViewIds.h"

CLangSelView::CLangSelView(Context& context)
    : CViewBase(context, IDD_LANG_SEL_VIEW,
                CNameMap(L"language-selection",
                         {{IDC_LANG_SEL_LIST, L"lang-list"}, {IDC_LANG_SEL_PROMPT, L"lang-sel-text"}}))
{
}

CLangSelView::~CLangSelView() = default;

bool CLangSelView::IsLanguageAvailable(const std::wstring& code)
{
    const LANGID id = LanguageCodeToId(code);
    // An id of 0 is refused without asking the system.
    return id == 1124 || (id != 0 && ::IsValidLocale(MAKELCID(id, SORT_DEFAULT), LCID_INSTALLED));
}

BOOL CLangSelView::OnInitDialog()
{
    KMETHOD_BEGIN(L"CLangSelView::OnInitDialog")
    m_list = Subclass<CLangListBox>(IDC_LANG_SEL_LIST);
    m_list->SetContext(GetContext());
    CViewBase::OnInitDialog();
    CKStaticTextCtrl* prompt = Subclass<CKStaticTextCtrl>(IDC_LANG_SEL_PROMPT);
    prompt->SetDrawFlags(DT_VCENTER);
    HWND list = GetItem(IDC_LANG_SEL_LIST);
    ::SetWindowLongW(list, GWL_EXSTYLE, ::GetWindowLongW(list, GWL_EXSTYLE) & ~WS_EX_NOPARENTNOTIFY);
    HFONT font = nullptr;
    if (const CKDialogSkinXmlConfig* skin = GetSkin())
    {
        font = skin->GetControlFont(list, *GetNameMap());
        m_selection = CKSharedImages::GetSharedFrom(skin->GetSkinFolder(), L"selection_r");
        if (!m_selection)
            m_selection = CProgramViewBase::LoadIcon(skin->GetFixedPicturePath(L"selection_r"));
        m_list->m_selection = m_selection.get();
    }
    // The selected item's text in the skin's colour, readable over the selection picture.
    if (CKDialogAppeareaceDef* appearance = GetContext().appearance)
        appearance->GetListSelColors(list, GetNameMap(), m_list->m_itemBkColor, m_list->m_selTextColor);
    ::SendMessageW(list, LB_SETITEMHEIGHT, 0, m_list->Measure(font));
    return TRUE;
    KMETHOD_END
}

void CLangSelView::Refresh()
{
    Init();
}

void CLangSelView::Init()
{
    // Returning before m_filled is set lets a later Refresh fill the list once there is a
    // configuration.
    KMETHOD_BEGIN(L"CLangSelView::Init")
    if (m_filled || !m_config)
        return;
    m_filled = true;
    const std::vector<std::wstring> names = m_config->GetFullLanguages(true);
    m_codes = m_config->GetLanguages(true);
    HWND list = GetItem(IDC_LANG_SEL_LIST);
    // If the start-up language is not offered, -1 reaches LB_SETCURSEL and leaves nothing
    // selected.
    int selected = -1;
    for (size_t i = 0; i < m_codes.size() && i < names.size(); ++i)
    {
        if (!IsLanguageAvailable(m_codes[i]))
            continue;
        const int item = int(::SendMessageW(list, LB_ADDSTRING, 0, LPARAM(names[i].c_str())));
        ::SendMessageW(list, LB_SETITEMDATA, WPARAM(item), LPARAM(i));
        // With the second of three languages unavailable, the third has item data 2 but index 1 in
        // m_listed.
        m_listed.push_back(m_codes[i]);
        if (m_codes[i] == m_startupCode)
            selected = item;
    }
    ::SendMessageW(list, LB_SETCURSEL, WPARAM(selected), 0);
    KMETHOD_END
}

std::wstring CLangSelView::GetSelectedLanguage() const
{
    HWND list = GetItem(IDC_LANG_SEL_LIST);
    const LRESULT item = ::SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (item == LB_ERR)
        return std::wstring();
    const LRESULT index = ::SendMessageW(list, LB_GETITEMDATA, WPARAM(item), 0);
    return index >= 0 && size_t(index) < m_codes.size() ? m_codes[size_t(index)] : std::wstring();
}
