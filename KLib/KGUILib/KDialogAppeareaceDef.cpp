/*
 * Decides how skinned windows look: it sorts controls into kinds by window class and style bits,
 * and finds colours in appearance records. A colour lookup takes a form's name map, which
 * FindRecord turns into that form's record; the general record stands behind it for what the form
 * leaves open. Control and form texts are passed on to the skin reader. Frame and caption pictures
 * may still wait for a finishing step, which the picture getters run before they return anything.
 */
#include "KDialogAppeareaceDef.h"
#include "KMethodGuard.h"
#include "KStringHelper.h"
#include "KWindowServices.h"

namespace
{
const int kButtonCode = 309;
}

// m_skin is declared last in the class, so the records and fonts are constructed before it
// receives *this. The body has not run by then: the fonts are not created and the general record
// lacks its defaults.
CKDialogAppeareaceDef::CKDialogAppeareaceDef() : m_skin(*this)
{
    KLOGGED_BEGIN(L"CKDialogAppeareaceDef::CKDialogAppeareaceDef")
    m_controlFont.CreatePt(10, L"MS Shell Dlg 2");
    m_captionFont.CreatePt(12, L"MS Shell Dlg 2");
    m_general.formId = L"general";
    m_general.captionColor.Set(0xFFFFFF);
    m_general.backgroundKind = CKFormAppearance::BackgroundColor;
    m_general.backgroundColor = 0xECE8E9;
    m_general.captionFont = m_captionFont.GetHandle();
    KLOGGED_END
}

CKDialogAppeareaceDef::~CKDialogAppeareaceDef() = default;

std::wstring CKDialogAppeareaceDef::ClassName(HWND control)
{
    // The zeroed buffer makes a failed call return an empty name, which matches none of the
    // classes tested below.
    wchar_t cls[64] = {};
    ::GetClassNameW(control, cls, 64);
    return cls;
}

DWORD CKDialogAppeareaceDef::Style(HWND control)
{
    return DWORD(::GetWindowLongPtrW(control, GWL_STYLE));
}

void CKDialogAppeareaceDef::GetClientRect(HWND wnd, RECT& rect) const
{
    ::GetClientRect(wnd, &rect);
}

void CKDialogAppeareaceDef::SetLanguage(const std::wstring& code)
{
    KMETHOD_BEGIN(L"CKDialogAppeareaceDef::SetLanguage")
    m_language = code;
    // Both flags follow each call, so changing from L"ar" to another language also clears them.
    m_rtlText = m_mirrored =
        CKStringHelper::EqualsNoCase(code, L"ar") || CKStringHelper::EqualsNoCase(code, L"iw");
    KMETHOD_END
}

bool CKDialogAppeareaceDef::IsPushButton(HWND control) const
{
    // The low four bits hold the button type: 0 is a push button, 1 the default one. Owner-drawn
    // buttons (11) do not count.
    const DWORD s = Style(control) & 0xF;
    return CKStringHelper::EqualsNoCase(ClassName(control), L"button") && (s == 0 || s == 1);
}

bool CKDialogAppeareaceDef::IsCheckOrRadioButton(HWND control) const
{
    // Types 2 to 6 are the check boxes, the plain radio button and the three-state boxes; 9 is the
    // automatic radio button. The gap leaves out 7, the group box.
    const DWORD s = Style(control) & 0xF;
    return CKStringHelper::EqualsNoCase(ClassName(control), L"button") && ((s >= 2 && s <= 6) || s == 9);
}

bool CKDialogAppeareaceDef::IsGroupBox(HWND control) const
{
    return CKStringHelper::EqualsNoCase(ClassName(control), L"button") && (Style(control) & 0xF) == 7;
}

bool CKDialogAppeareaceDef::IsPlainStatic(HWND control) const
{
    // The low five bits hold the static's type, so icons, bitmaps and owner-drawn statics fail the
    // test.
    const DWORD s = Style(control) & 0x1F;
    return CKStringHelper::EqualsNoCase(ClassName(control), L"static") &&
           (s == SS_LEFT || s == SS_CENTER || s == SS_RIGHT || s == SS_LEFTNOWORDWRAP);
}

bool CKDialogAppeareaceDef::IsOwnerDrawComboWithStrings(HWND control) const
{
    // 0x30 covers the fixed and the variable owner-draw style; either one is enough.
    const DWORD s = Style(control);
    return CKStringHelper::EqualsNoCase(ClassName(control), L"combobox") && (s & 0x30) &&
           (s & CBS_HASSTRINGS);
}

bool CKDialogAppeareaceDef::IsListBox(HWND control) const
{
    return CKStringHelper::EqualsNoCase(ClassName(control), L"listbox");
}

void CKDialogAppeareaceDef::GetDisabledAndHighlightColors(COLORREF& disabled, COLORREF& highlight) const
{
    disabled = m_disabledTextColor;
    highlight = m_highlightColor;
}

const CKFormAppearance* CKDialogAppeareaceDef::FindRecord(const CNameMap* map) const
{
    // Null means "use the general record", so a null map, an empty form id and L"general" itself
    // all skip the search.
    if (map && !map->GetFormId().empty() && map->GetFormId() != L"general")
        for (const auto& record : m_forms)
            if (record->formId == map->GetFormId())
                return record.get();
    return nullptr;
}

const CKFormAppearance& CKDialogAppeareaceDef::GetRecord(const CNameMap* map) const
{
    const CKFormAppearance* record = FindRecord(map);
    return record ? *record : m_general;
}

bool CKDialogAppeareaceDef::ResolveControlColor(const CNameMap* map, int controlId, int classCode,
                                                COLORREF& color) const
{
    // A form's class entry beats the general record's entry for the very control: the whole form
    // record is asked first.
    const CKFormAppearance* form = FindRecord(map);
    if (form && (form->controlColors.Find(controlId, color) || form->classColors.Find(classCode, color)))
        return true;
    if (m_general.controlColors.Find(controlId, color) || m_general.classColors.Find(classCode, color))
        return true;
    // The form's overall colour comes this late on purpose of order: a class entry in the general
    // record still wins over it.
    if (form && form->generalColor.set)
    {
        color = form->generalColor.value;
        return true;
    }
    if (m_general.generalColor.set)
    {
        color = m_general.generalColor.value;
        return true;
    }
    return false;
}

bool CKDialogAppeareaceDef::ResolveStateColor(const CNameMap* map, int controlId, int state,
                                              COLORREF& color) const
{
    const CKFormAppearance* form = FindRecord(map);
    // One int holds both parts: control 1001 in state 2 gives 65601538. Ids up to 32767 stay
    // within a 32-bit int.
    const int key = controlId * 65536 + state;
    if (form && (form->controlStateColors.Find(key, color) || form->classStateColors.Find(state, color)))
        return true;
    return m_general.controlStateColors.Find(key, color) || m_general.classStateColors.Find(state, color);
}

void CKDialogAppeareaceDef::GetButtonColors(HWND control, const CNameMap* map, COLORREF colors[8]) const
{
    KMETHOD_BEGIN(L"CKDialogAppeareaceDef::GetButtonColors")
    const int id = ::GetDlgCtrlID(control);
    COLORREF text = 0x333333;
    ResolveControlColor(map, id, kButtonCode, text);
    for (int state = 0; state < 8; ++state)
    {
        // A state starts with the text colour, so one without an entry of its own looks like the
        // normal state.
        colors[state] = text;
        if (state > 0)
            ResolveStateColor(map, id, state, colors[state]);
    }
    KMETHOD_END
}

namespace
{
bool SelColors(const CKFormAppearance* form, const CKFormAppearance& general, int id, bool list,
               COLORREF& sel, COLORREF& selText)
{
    bool any = false;
    // Background and text are looked up separately, and for each the control's own entry goes
    // before the record's list or combo colour.
    auto pick = [&](const CKFormAppearance& r) {
        bool found = false;
        if (r.controlSelColors.Find(id, sel))
            found = true;
        else if (const CKOptionalColor& c = list ? r.listSelColor : r.comboSelColor; c.set)
            sel = c.value, found = true;
        if (r.controlSelTextColors.Find(id, selText))
            found = true;
        else if (const CKOptionalColor& c = list ? r.listSelTextColor : r.comboSelTextColor; c.set)
            selText = c.value, found = true;
        return found;
    };
    // General first, so that the form's entries win.
    any |= pick(general);
    // If the general record sets both colours and the form only sel, the result is the form's sel
    // with the general selText.
    if (form)
        any |= pick(*form);
    return any;
}
} // namespace

bool CKDialogAppeareaceDef::GetComboSelColors(HWND control, const CNameMap* map, COLORREF& sel,
                                              COLORREF& selText) const
{
    return SelColors(FindRecord(map), m_general, ::GetDlgCtrlID(control), false, sel, selText);
}

bool CKDialogAppeareaceDef::GetListSelColors(HWND control, const CNameMap* map, COLORREF& sel,
                                             COLORREF& selText) const
{
    return SelColors(FindRecord(map), m_general, ::GetDlgCtrlID(control), true, sel, selText);
}

void CKDialogAppeareaceDef::OnSizePopup(HWND wnd)
{
    KMETHOD_BEGIN(L"CKDialogAppeareaceDef::OnSizePopup")
    if (!::IsIconic(wnd) && !(::GetWindowLongPtrW(wnd, GWL_STYLE) & WS_CHILD))
        CKWindowServices::SetRoundRegion(wnd, m_cornerSize, m_cornerSize);
    KMETHOD_END
}

std::optional<std::wstring> CKDialogAppeareaceDef::GetControlText(int controlId, const CNameMap& map) const
{
    return m_skin.GetControlText(controlId, map);
}

std::optional<std::wstring> CKDialogAppeareaceDef::GetFormText(const CNameMap& map) const
{
    return m_skin.GetFormText(map);
}

void CKDialogAppeareaceDef::SetPendingPictures(std::function<void()> finish)
{
    // A step still waiting from an earlier call is replaced without being run.
    m_pendingPictures = std::move(finish);
}

void CKDialogAppeareaceDef::FinishPictures() const
{
    if (!m_pendingPictures)
        return;
    // Taken first: placing the pictures reads no getter, and a failure leaves nothing pending.
    std::function<void()> finish = std::move(m_pendingPictures);
    // A moved-from std::function has no specified content, so it is emptied explicitly. As this
    // precedes the call, a getter used inside finish returns at once instead of running the step
    // again.
    m_pendingPictures = nullptr;
    finish();
}

const std::array<std::unique_ptr<CKImage>, CKDialogAppeareaceDef::FramePictureCount>& CKDialogAppeareaceDef::
    GetFramePictures() const
{
    FinishPictures();
    return m_framePictures;
}

bool CKDialogAppeareaceDef::HasFrameImages() const
{
    FinishPictures();
    return m_hasFrameImages;
}

const std::vector<CKDialogAppeareaceDef::CaptionButtonPictures>& CKDialogAppeareaceDef::GetCaptionButtons()
    const
{
    FinishPictures();
    return m_captionButtons;
}
