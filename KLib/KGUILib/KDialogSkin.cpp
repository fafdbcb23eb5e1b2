// The skin's part of the dialog frame: what the appearance object and the skin reader give a
// dialog (background, caption, fonts, texts, skinned controls, shadow picture).
#include "KDialogAppeareaceDef.h"
#include "KComboBox.h"
#include "KDialogBase.h"
#include "KGroupBox.h"
#include "KImagePainter.h"
#include "KMethodGuard.h"
#include "KStaticTextCtrl.h"
#include "KTransparentButton.h"
#include <mutex>

namespace
{
// Guards the two pointers below, not the objects they point to. The appearance is a plain pointer
// that is not owned here, so whoever sets it must keep it alive while dialogs use it; the shadow
// picture is shared.
std::mutex g_lock;
CKDialogAppeareaceDef* g_appearance = nullptr;
std::shared_ptr<const CKImage> g_shadowPicture;

const CNameMap& GeneralMap()
{
    // Built on the first call and kept until the program ends, so references to it stay valid.
    static const CNameMap general(L"general", {});
    return general;
}

// The pictures of one caption button in the appearance, or null.
const CKDialogAppeareaceDef::CaptionButtonPictures* ButtonPictures(const CKDialogAppeareaceDef& app, int code)
{
    for (const auto& pictures : app.GetCaptionButtons())
    {
        // An entry without its first picture counts as absent. CC_DrawButton depends on this,
        // because it falls back to states[0] without testing it.
        if (pictures.code == code && pictures.states[0])
            return &pictures;
    }
    return nullptr;
}

// The item text of a list or combo box: the control's entry or the list class's, form before
// general. The dialog's general text colour is left out: the items lie on the list's own white.
COLORREF ItemTextColor(const CKDialogAppeareaceDef& app, const CNameMap* map, HWND control, COLORREF fallback)
{
    const int id = GetDlgCtrlID(control);
    const CKFormAppearance& general = app.GetGeneralRecord();
    const CKFormAppearance* form = map ? &app.GetRecord(map) : nullptr;
    COLORREF color = fallback;
    for (const CKFormAppearance* record : {form, &general})
    {
        // Within one record the control's own entry goes before the list class's, but the whole
        // form record goes before the general one. If the form has just a list class colour and
        // the general record has an entry for this very control, the form's class colour wins.
        if (record &&
            (record->controlColors.Find(id, color) || record->classColors.Find(WM_CTLCOLORLISTBOX, color)))
            return color;
    }
    return fallback;
}

// A list or combo box taken over in the skin's item colours.
template <class Control>
std::unique_ptr<CKSubclassWnd> ItemControl(HWND child, const CKDialogAppeareaceDef& app, const CNameMap* map,
                                           bool (CKDialogAppeareaceDef::*selColors)(HWND, const CNameMap*,
                                                                                    COLORREF&, COLORREF&)
                                               const)
{
    auto control = std::make_unique<Control>();
    control->SubclassWindow(child);
    control->m_textColor = ItemTextColor(app, map, child, control->m_textColor);
    (app.*selColors)(child, map, control->m_itemBkColor, control->m_selTextColor);
    return control;
}

// Gives null when there is no appearance, no frame images or an empty picture, and the callers
// then fall back to a plain colour or the system's size. The pointer is borrowed from the
// appearance, and which must be a valid index into its frame pictures.
const CKImage* FramePicture(const CKDialogAppeareaceDef* app, int which)
{
    if (!app || !app->HasFrameImages())
        return nullptr;
    const auto& picture = app->GetFramePictures()[size_t(which)];
    return picture && !picture->IsEmpty() ? picture.get() : nullptr;
}
} // namespace

void CKDialogBase::SetAppearance(CKDialogAppeareaceDef* appearance)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_appearance = appearance;
}

CKDialogAppeareaceDef* CKDialogBase::GetAppearance()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_appearance;
}

void CKDialogBase::SetShadowPicture(std::shared_ptr<const CKImage> picture)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_shadowPicture = std::move(picture);
}

// Null means the general form: background and colours come from the general record, and ApplyFonts
// leaves the control texts alone. A dialog with its own form in the skin overrides this.
const CNameMap* CKDialogBase::GetNameMap() const
{
    return nullptr;
}

// An appearance decides the window's shape itself; the standard rounded region is used only when
// there is none.
void CKDialogBase::OnSizePopup()
{
    KMETHOD_BEGIN(L"CKDialogBase::OnSizePopup")
    if (CKDialogAppeareaceDef* app = GetAppearance())
        app->OnSizePopup(m_hWnd);
    else
        ApplyRoundRegion(m_hWnd);
    KMETHOD_END
}

void CKDialogBase::ApplySkin()
{
    KMETHOD_BEGIN(L"CKDialogBase::ApplySkin")
    CKDialogAppeareaceDef* app = GetAppearance();
    if (!app)
        return;
    ApplyBackground(*app);
    ApplyColors(*app);
    // One walk over the children for both: each step of a walk is a round trip to the window server.
    ForEachChild(&CKDialogBase::SkinControl);
    KMETHOD_END
}

void CKDialogBase::SkinControl(HWND child)
{
    ApplyFontTo(child);
    SubclassControl(child);
}

namespace
{
// The form's own record (created on first use); a form the skin does not know has none.
const CKFormAppearance* OwnRecord(CKDialogAppeareaceDef& app, const CNameMap* map)
{
    const CKFormAppearance* own = map ? app.GetSkin().LoadForm(map) : nullptr;
    // LoadForm can answer with the general record itself. Comparing addresses turns that into
    // null, so callers can tell a form's own settings from the shared ones.
    return own == &app.GetGeneralRecord() ? nullptr : own;
}
} // namespace

void CKDialogBase::ApplyBackground(CKDialogAppeareaceDef& app)
{
    KMETHOD_BEGIN(L"CKDialogBase::ApplyBackground")
    const CKFormAppearance* own = OwnRecord(app, GetNameMap());
    const CKFormAppearance& record = own ? *own : app.GetGeneralRecord();
    // Set only when the form's own record brings a background; falling back to the general record
    // leaves it false even if that record has a picture.
    m_ownBackground = own && own->HasBackground();
    switch (record.backgroundKind)
    {
    case CKFormAppearance::BackgroundImage:
    case CKFormAppearance::BackgroundStretchedImage:
        // The member keeps a share of the picture because m_background is given just its bitmap
        // handle and a pointer to its pixels, which must stay valid while the dialog paints.
        m_backgroundPicture = record.backgroundImage;
        // The pixel pointer is passed only for 32-bit pictures, since it is read as one uint32_t
        // per pixel; at other depths the background gets the bitmap handle alone.
        m_background.SetPicture(m_backgroundPicture ? m_backgroundPicture->GetHBITMAP() : nullptr,
                                m_backgroundPicture && m_backgroundPicture->GetBPP() == 32
                                    ? reinterpret_cast<const uint32_t*>(m_backgroundPicture->GetBits())
                                    : nullptr);
        m_background.SetMode(record.backgroundKind == CKFormAppearance::BackgroundStretchedImage
                                 ? CKWndBackGround::ModeStretched
                                 : CKWndBackGround::ModeTiled);
        break;
    case CKFormAppearance::BackgroundColor:
        m_background.SetColor(record.backgroundColor);
        m_background.SetMode(CKWndBackGround::ModeColor);
        break;
    default:
        // A form record with none of the kinds above takes the general record's colour.
        m_background.SetColor(app.GetGeneralRecord().backgroundColor);
        m_background.SetMode(CKWndBackGround::ModeColor);
        break;
    }
    KMETHOD_END
}

void CKDialogBase::ApplyColors(CKDialogAppeareaceDef& app)
{
    KMETHOD_BEGIN(L"CKDialogBase::ApplyColors")
    const CKFormAppearance* own = OwnRecord(app, GetNameMap());
    const CKFormAppearance& record = own ? *own : app.GetGeneralRecord();
    COLORREF color;
    // The form's general colour goes first, then the general record's; if neither is set, the
    // background object keeps the default it has. The class and control colours below come from
    // the one chosen record, without this second step.
    if (record.generalColor.set)
        m_background.SetDefaultTextColor(record.generalColor.value);
    else if (app.GetGeneralRecord().generalColor.set)
        m_background.SetDefaultTextColor(app.GetGeneralRecord().generalColor.value);
    // The WM_CTLCOLOR messages are consecutive, from 0x0132 for message boxes to 0x0138 for
    // statics, so the loop tries seven codes.
    for (UINT code = WM_CTLCOLORMSGBOX; code <= WM_CTLCOLORSTATIC; ++code)
    {
        if (record.classColors.Find(int(code), color, true))
            m_background.SetTextColorForMessage(code, color);
    }
    for (HWND child = GetWindow(m_hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        const int id = GetDlgCtrlID(child);
        // Colours are stored by control id, so children that share an id also share the colour.
        if (record.controlColors.Find(id, color, true))
            m_background.SetTextColorForId(id, color);
    }

    m_captionFont = record.captionFont ? record.captionFont : app.GetCaptionFont();
    m_captionColor =
        record.captionColor.set ? record.captionColor.value : app.GetGeneralRecord().captionColor.value;
    KMETHOD_END
}

void CKDialogBase::ForEachChild(void (CKDialogBase::*apply)(HWND))
{
    if (!GetAppearance() || !m_hWnd)
        return;
    for (HWND child = GetWindow(m_hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        (this->*apply)(child);
}

void CKDialogBase::ApplyFonts()
{
    ForEachChild(&CKDialogBase::ApplyFontTo);
}

void CKDialogBase::ApplyFontTo(HWND child)
{
    KMETHOD_BEGIN(L"CKDialogBase::ApplyFontTo")
    CKDialogAppeareaceDef* app = GetAppearance();
    if (!app)
        return;
    const CNameMap& map = GetNameMap() ? *GetNameMap() : GeneralMap();
    if (HFONT font = app->GetSkin().GetControlFont(child, map))
        SendMessageW(child, WM_SETFONT, WPARAM(font), FALSE);
    if (app->UseSkinStrings() && GetNameMap())
    {
        if (auto text = app->GetControlText(GetDlgCtrlID(child), map))
            SetWindowTextW(child, text->c_str());
    }
    KMETHOD_END
}

void CKDialogBase::SubclassControl(HWND child)
{
    KMETHOD_BEGIN(L"CKDialogBase::SubclassControl")
    CKDialogAppeareaceDef* app = GetAppearance();
    if (!app)
        return;
    const CNameMap* map = GetNameMap();
    if (CKSubclassWnd::FromHandle(child))
        return;
    std::unique_ptr<CKSubclassWnd> control;
    if (app->IsPushButton(child) || app->IsCheckOrRadioButton(child))
    {
        auto button = std::make_unique<CKTransparentButton>();
        button->SubclassWindow(child);
        button->LoadDefImages(app->GetSkin());
        COLORREF colors[8];
        app->GetButtonColors(child, map, colors);
        button->SetTextColors(colors);
        control = std::move(button);
    }
    else if (app->IsGroupBox(child))
    {
        auto group = std::make_unique<CKGroupBox>();
        group->SubclassWindow(child);
        control = std::move(group);
    }
    else if (app->IsPlainStatic(child))
    {
        auto text = std::make_unique<CKStaticTextCtrl>();
        text->SubclassWindow(child);
        text->SetTextColor(m_background.TextColorFor(child, WM_CTLCOLORSTATIC));
        control = std::move(text);
    }
    else if (app->IsOwnerDrawComboWithStrings(child))
        control = ItemControl<CKComboBox>(child, *app, map, &CKDialogAppeareaceDef::GetComboSelColors);
    else if (app->IsListBox(child))
        control = ItemControl<CKListBox>(child, *app, map, &CKDialogAppeareaceDef::GetListSelColors);
    if (control)
        m_controls.push_back(std::move(control));
    KMETHOD_END
}

void CKDialogBase::FillCaption(CKCustomCaption& caption)
{
    KMETHOD_BEGIN(L"CKDialogBase::FillCaption")
    CKDialogAppeareaceDef* app = GetAppearance();
    if (!app)
        return;
    // The caption's height is the skin's caption picture's, scaled; never lower than the system's.
    if (const CKImage* picture = FramePicture(app, CKDialogAppeareaceDef::FrameCaption))
    {
        // Adding 0.5 before the cut to int rounds to the nearest pixel: a picture 30 high at scale
        // 1.25 gives 37.5, then 38.0, so 38.
        const int height = int(picture->GetHeight() * app->GetDisplayScale() + 0.5);
        if (height > caption.GetCaptionHeight())
            caption.SetCaptionHeight(height);
    }
    for (const auto& pictures : app->GetCaptionButtons())
    {
        if (pictures.states[0])
            caption.SetButtonSize(pictures.code,
                                  {pictures.states[0]->GetWidth(), pictures.states[0]->GetHeight()});
    }
    caption.SetRightMargin(7);
    caption.SetIconMargin(5);
    caption.SetIconGap(10);
    caption.SetTitleMargin(app->m_captionTitleMargin);
    // The drawing methods fill with this colour when a frame picture is missing. Until this method
    // has run with an appearance, they use the member's initial grey.
    m_frameColor = app->m_frameColors[0];
    KMETHOD_END
}

bool CKDialogBase::GetShadowPainter(CKBlendedWindow::Painter& painter, SIZE& pictureSize)
{
    std::shared_ptr<const CKImage> picture;
    {
        // The lock covers just the copy of the pointer; painting happens later without it.
        std::lock_guard<std::mutex> lock(g_lock);
        picture = g_shadowPicture;
    }
    if (!picture || picture->IsEmpty())
        return false;
    pictureSize = {picture->GetWidth(), picture->GetHeight()};
    // The painter captures its own share of the picture, so it can still draw after
    // SetShadowPicture has installed another one or the dialog has let go.
    painter = [picture](HDC dc, const RECT& rect) { CKImagePainter::PaintImage(dc, rect, *picture, 5, 0.3); };
    return true;
}

void CKDialogBase::CC_DrawCaptionBackground(HDC dc, const RECT& caption, bool)
{
    if (const CKImage* picture = FramePicture(GetAppearance(), CKDialogAppeareaceDef::FrameCaption))
    {
        CKImagePainter::PaintImage(dc, caption, *picture, 2, 0.25);
        return;
    }
    KBrushHandle brush(CreateSolidBrush(m_frameColor));
    FillRect(dc, &caption, brush.get());
}

void CKDialogBase::CC_DrawFrameEdge(HDC dc, int edge, const RECT& rect, bool)
{
    // Edges are numbered 0 left, 1 top, 2 right, 3 bottom. The mask below keeps the index inside
    // the table, so 5 would read as 1, the top.
    static const int pictures[4] = {CKDialogAppeareaceDef::FrameLeft, CKDialogAppeareaceDef::FrameTop,
                                    CKDialogAppeareaceDef::FrameRight, CKDialogAppeareaceDef::FrameBottom};
    if (const CKImage* picture = FramePicture(GetAppearance(), pictures[edge & 3]))
    {
        CKImagePainter::PaintImage(dc, rect, *picture, 1, 0.25);
        return;
    }
    KBrushHandle brush(CreateSolidBrush(m_frameColor));
    FillRect(dc, &rect, brush.get());
}

void CKDialogBase::CC_DrawButton(HDC dc, int code, int state, bool active, const RECT& rect)
{
    if (CKDialogAppeareaceDef* app = GetAppearance())
    {
        if (const auto* pictures = ButtonPictures(*app, code))
        {
            // "n", "s", "r", then the inactive "nu", "su", "ru"; a missing state shows "n".
            const int index = (state == CKCustomCaption::Pressed ? 1
                               : state == CKCustomCaption::Hot   ? 2
                                                                 : 0) +
                              (active ? 0 : 3);
            // A hot button in an inactive window has index 2 + 3 = 5. If that picture is missing,
            // the active normal one at index 0 is drawn, not the inactive normal one at 3.
            const CKImage* picture = pictures->states[size_t(index)] ? pictures->states[size_t(index)].get()
                                                                     : pictures->states[0].get();
            CKImagePainter::PaintImage(dc, rect, *picture, 1, 0.25);
            return;
        }
    }
    // Without pictures the platform draws the button, and a code not listed below appears as a
    // close button.
    UINT kind = DFCS_CAPTIONCLOSE;
    switch (code)
    {
    case CKCustomCaption::Maximize:
        kind = DFCS_CAPTIONMAX;
        break;
    case CKCustomCaption::Restore:
        kind = DFCS_CAPTIONRESTORE;
        break;
    case CKCustomCaption::Minimize:
        kind = DFCS_CAPTIONMIN;
        break;
    case CKCustomCaption::Help:
        kind = DFCS_CAPTIONHELP;
        break;
    default:
        break;
    }
    if (state == CKCustomCaption::Pressed)
        kind |= DFCS_PUSHED;
    else if (state == CKCustomCaption::Hot)
        kind |= DFCS_HOT;
    if (!active)
        kind |= DFCS_INACTIVE;
    // DrawFrameControl takes a pointer to a non-const RECT, so it gets a copy.
    RECT rc = rect;
    DrawFrameControl(dc, &rc, DFC_CAPTION, kind);
}
