/*
 * Draws push buttons, check boxes and radio buttons from skin pictures and keeps their check state
 * itself, because the underlying window is turned into an owner-draw button. Mouse, focus and
 * style messages change a few flags; RefreshBackBufferState derives the picture set and draw state
 * from them and asks for a repaint when the state differs from the last one. Painting ends in
 * Draw, which picks the image by set and state and adds text and focus cue. SubclassWindow must
 * come first, as it reads kind, check, text and font from the window before its style changes.
 */
#include "KTransparentButton.h"
#include "KDialogSkinXmlConfig.h"
#include "KGdiHandle.h"
#include "KImage.h"
#include "KLog.h"
#include "KMemDCPool.h"
#include "KMethodGuard.h"
#include "KWindowServices.h"
#include <algorithm>

namespace
{
// The signed coordinates of a mouse message (windowsx.h is not used: its macros clash with method names).
int XOf(LPARAM l)
{
    // The cast to short keeps the sign: on a monitor left of the primary one x can be negative,
    // and 0xFFFF must read as -1, not 65535.
    return int(short(LOWORD(l)));
}
int YOf(LPARAM l)
{
    return int(short(HIWORD(l)));
}
} // namespace

CKTransparentButton::CKTransparentButton()
{
    for (COLORREF& c : m_textColors)
        c = 0x333333;
    m_painter.m_mode = 5; // nine slices: corners keep their shape at any button size
    m_painter.m_fraction = 0.25;
}

CKTransparentButton::~CKTransparentButton() = default;

// The order of the tests is the priority. A checked push button shows as pressed even when
// disabled, and a disabled one ignores hover, default and focus.
int CKTransparentButton::ChooseState(const Flags& f)
{
    if (f.checkedPush || f.pressed)
        return StatePressed;
    if (f.disabled)
        return StateDisabled;
    // A default button under the mouse uses its own hot picture only if the skin has one;
    // otherwise it looks like any other hot button.
    if (f.hot && f.hoverOn)
        return f.isDefault && f.hasHotDefaultPicture ? StateHotDefault : StateHot;
    if (f.isDefault)
        return f.focused ? StateFocusedDefault : StateDefault;
    if (f.focused)
        return StateFocused;
    return StateNormal;
}

// The low four bits hold the button type as one number, not as separate flags, so they are
// compared whole. Types not listed, plain and default push buttons among them, count as push
// buttons.
CKTransparentButton::Kind CKTransparentButton::KindFromStyle(DWORD style)
{
    switch (style & 0xF)
    {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
        return CheckBox;
    case BS_3STATE:
    case BS_AUTO3STATE:
        return ThreeStateCheckBox;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return RadioButton;
    default:
        return PushButton;
    }
}

// Kind and check state are read before the base class attaches. Afterwards BM_GETCHECK is answered
// from m_check, and BM_SETSTYLE replaces the type bits by BS_OWNERDRAW, so neither could be
// learned from the window any more.
void CKTransparentButton::SubclassWindow(HWND wnd)
{
    KMETHOD_BEGIN(L"CKTransparentButton::SubclassWindow")
    const DWORD style = DWORD(::GetWindowLongPtrW(wnd, GWL_STYLE));
    m_kind = KindFromStyle(style);
    m_check = m_kind == PushButton ? 0 : int(::SendMessageW(wnd, BM_GETCHECK, 0, 0));
    m_commandId = ::GetDlgCtrlID(wnd);
    // Text and font are kept here from now on: a message to a subclassed window costs a round trip
    // to the window server under Wine, three of them per button and repaint otherwise.
    const int length = ::GetWindowTextLengthW(wnd);
    m_text.assign(size_t(std::max(length, 0)) + 1, L'\0');
    m_text.resize(size_t(std::max(::GetWindowTextW(wnd, &m_text[0], length + 1), 0)));
    m_font = reinterpret_cast<HFONT>(::SendMessageW(wnd, WM_GETFONT, 0, 0));
    CKSubclassWnd::SubclassWindow(wnd);
    // Through our own set-style handling: remembers the default flag and adds the owner-draw bit.
    ::SendMessageW(wnd, BM_SETSTYLE, style & 0xFFFF, FALSE);
    // The window may have had the focus before it was subclassed, in which case no WM_SETFOCUS
    // follows to tell.
    m_focused = ::GetFocus() == wnd;
    KMETHOD_END
}

// Pictures lie in one flat array, set after set: state 2 of set 1 is at StateCount + 2. Only the
// pointer is kept, so the caller's image must outlive its use here. Marking the defaults as loaded
// stops LoadDefaults from replacing it.
void CKTransparentButton::SetImage(int set, int state, const CKImage* image)
{
    KMETHOD_BEGIN(L"CKTransparentButton::SetImage")
    if (set < 0 || state < 0 || state >= StateCount)
        throw K_ERROR(KE_INVALID_PARAMETER);
    const size_t need = size_t(set + 1) * StateCount;
    if (m_images.size() < need)
        m_images.resize(need);
    m_images[size_t(set) * StateCount + size_t(state)] = {image, std::wstring()};
    m_defaultsLoaded = true;
    KMETHOD_END
}

// Records file names only; PictureAt reads each one when it is first needed. The skin's address is
// kept for that, so the skin must stay alive as long as the button may draw. Pictures given
// earlier through SetImage are dropped.
void CKTransparentButton::LoadDefImages(const CKDialogSkinXmlConfig& skin)
{
    KMETHOD_BEGIN(L"CKTransparentButton::LoadDefImages")
    m_skin = &skin;
    std::vector<std::wstring> sets;
    switch (m_kind)
    {
    case PushButton:
        sets = {L"button_"};
        break;
    case RadioButton:
        sets = {L"radio_on_", L"radio_off_"};
        break;
    default:
        sets = {L"check_on_", L"check_off_", L"check_ind_"};
        break;
    }
    // The order of the names above must match the set numbers in RefreshBackBufferState: checked
    // is 0, unchecked 1, indeterminate 2.
    m_images.assign(sets.size() * StateCount, Picture());
    for (size_t set = 0; set < sets.size(); ++set)
        for (int state = 0; state < StateCount; ++state)
            m_images[set * StateCount + size_t(state)].skinFile =
                sets[set] + CKDialogSkinXmlConfig::StateSuffixes[state] + L".png";
    m_defaultsLoaded = true;
    RefreshBackBufferState();
    KMETHOD_END
}

void CKTransparentButton::LoadDefaults()
{
    KMETHOD_BEGIN(L"CKTransparentButton::LoadDefaults")
    if (!m_defaultsLoaded && m_skin)
        LoadDefImages(*m_skin);
    m_defaultsLoaded = true;
    KMETHOD_END
}

// This lasts for push buttons only; for check and radio buttons the next RefreshBackBufferState
// derives the set from the check state again.
void CKTransparentButton::SetImgSet(int set)
{
    m_set = set;
}

// The index must lie inside m_images; callers check that.
const CKImage* CKTransparentButton::PictureAt(size_t index) const
{
    Picture& picture = m_images[index];
    if (!picture.skinFile.empty())
    {
        std::wstring file;
        // The name is taken out before the load, so a picture the skin lacks is asked for once and
        // stays null, instead of being looked up on every repaint.
        file.swap(picture.skinFile);
        picture.image = m_skin ? m_skin->GetControlImage(file) : nullptr;
    }
    return picture.image;
}

// A state without a picture falls back to the first picture of its set. The result is null when
// the set is not completely there or that first picture is missing too.
const CKImage* CKTransparentButton::GetImgRef(int state) const
{
    const size_t base = size_t(m_set) * StateCount;
    if (base + StateCount > m_images.size() || state < 0 || state >= StateCount)
        return nullptr;
    const CKImage* image = PictureAt(base + size_t(state));
    return image ? image : PictureAt(base);
}

void CKTransparentButton::SetCheck(int check)
{
    KMETHOD_BEGIN(L"CKTransparentButton::SetCheck")
    m_check = check;
    RefreshBackBufferState();
    KMETHOD_END
}

void CKTransparentButton::SetTextColors(const COLORREF colors[StateCount])
{
    for (int i = 0; i < StateCount; ++i)
        m_textColors[i] = colors[i];
}

// Gathers the flags for ChooseState. The enabled state is asked of the window each time, not
// stored. Testing for the hot default picture may load it on the first call.
int CKTransparentButton::GetDrawState() const
{
    Flags f;
    f.checkedPush = m_kind == PushButton && m_check == BST_CHECKED;
    f.pressed = m_pressed;
    f.disabled = GetHwnd() && !::IsWindowEnabled(GetHwnd());
    f.hot = m_hot;
    f.hoverOn = m_hoverOn;
    f.isDefault = m_default;
    f.focused = m_focused;
    const size_t base = size_t(m_set) * StateCount;
    f.hasHotDefaultPicture = base + StateHotDefault < m_images.size() && PictureAt(base + StateHotDefault);
    return ChooseState(f);
}

const CKImage* CKTransparentButton::CurrentImage() const
{
    return GetImgRef(GetDrawState());
}

void CKTransparentButton::Draw(HDC dc, const RECT& rect)
{
    KMETHOD_BEGIN(L"CKTransparentButton::Draw")
    const int state = GetDrawState();
    const CKImage* image = GetImgRef(state);
    const DWORD style = GetHwnd() ? DWORD(::GetWindowLongPtrW(GetHwnd(), GWL_STYLE)) : 0;
    const DWORD exStyle = GetHwnd() ? DWORD(::GetWindowLongPtrW(GetHwnd(), GWL_EXSTYLE)) : 0;
    RECT textRect = rect;
    if (m_kind == PushButton)
    {
        if (image)
        {
            const int w = rect.right - rect.left, h = rect.bottom - rect.top;
            // Slicing is done once per state and size. The result is kept and reused until the
            // button's size or the source picture changes, so an ordinary repaint is a single
            // copy.
            Scaled& scaled = m_scaled[state];
            if (w > 0 && h > 0 &&
                (scaled.source != image || !scaled.image || scaled.image->GetWidth() != w ||
                 scaled.image->GetHeight() != h))
            {
                auto sliced = std::make_unique<CKImage>();
                sliced->Create(w, h); // transparent black: blending onto it keeps the premultiplied pixels
                {
                    CKPooledDC target;
                    KSelectObject select(target.get(), sliced->GetHBITMAP());
                    // Painted at the origin, as the copy further down moves it to rect. The flush
                    // completes batched GDI calls before the bitmap is used.
                    m_painter.PaintImage(target.get(), RECT{0, 0, w, h}, *image);
                    ::GdiFlush();
                }
                sliced->SetPremultiplied(image->HasTransparency());
                scaled.source = image;
                scaled.image = std::move(sliced);
            }
            if (scaled.image)
                scaled.image->Draw(dc, rect, RECT{0, 0, w, h});
        }
    }
    else if (image)
    {
        // Check and radio pictures keep their own size and are placed beside the text, not
        // stretched.
        const int w = image->GetWidth(), h = image->GetHeight();
        const bool right = (exStyle & WS_EX_RIGHT) != 0;
        const int x = right ? rect.right - w : rect.left;
        // A picture 16 high in a rectangle of 40 starts 12 below the top. BS_VCENTER is BS_TOP and
        // BS_BOTTOM together, so it serves as the mask: one bit alone moves the picture to that
        // edge, both or neither leave it centred.
        int y = rect.top + (rect.bottom - rect.top - h) / 2;
        if ((style & BS_VCENTER) == BS_TOP)
            y = rect.top;
        else if ((style & BS_VCENTER) == BS_BOTTOM)
            y = rect.bottom - h;
        image->Draw(dc, RECT{x, y, x + w, y + h}, RECT{0, 0, w, h});
        // The text gives up the picture's width and a gap of 4: with a picture 16 wide on the
        // left, it starts 20 pixels in.
        if (right)
            textRect.right -= w + 4;
        else
            textRect.left += w + 4;
    }
    // Without a window there is no focus, text or font to show, so only the picture is drawn.
    if (!GetHwnd())
        return;
    const bool cue = NeedsFocusCue();
    if (cue && m_kind == PushButton)
    {
        RECT focus = rect;
        ::InflateRect(&focus, -3, -3);
        ::DrawFocusRect(dc, &focus);
    }
    if (!m_textDrawn || m_text.empty())
    {
        // The empty string tells DrawFocusAround to frame the whole control, as there is no text
        // to go round.
        if (cue && m_kind != PushButton)
            DrawFocusAround(dc, textRect, L"");
        return;
    }
    const std::wstring& text = m_text;
    KSelectObject selectFont(dc, m_font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_textColors[state]);
    UINT format = 0;
    // BS_CENTER is BS_LEFT and BS_RIGHT together and masks both. With neither set, a push button
    // centres its text, while check and radio buttons keep DT_LEFT, which is 0.
    const DWORD h = style & BS_CENTER;
    if (h == BS_LEFT)
        format |= DT_LEFT;
    else if (h == BS_RIGHT)
        format |= DT_RIGHT;
    else if (h == BS_CENTER || m_kind == PushButton)
        format |= DT_CENTER;
    if (exStyle & WS_EX_RTLREADING)
        format |= DT_RTLREADING;
    if (style & BS_MULTILINE)
    {
        format |= DT_WORDBREAK;
        // Vertical placement of wrapped text: measure, then shift.
        RECT measure = textRect;
        // A wrapped text 30 high in a rectangle of 50 moves down by 10. The measuring works on a
        // copy, since DT_CALCRECT overwrites the rectangle it is given.
        const int height = ::DrawTextW(dc, text.c_str(), -1, &measure, format | DT_CALCRECT);
        const DWORD v = style & BS_VCENTER;
        if (v == BS_BOTTOM)
            textRect.top = textRect.bottom - height;
        else if (v != BS_TOP)
            textRect.top += (textRect.bottom - textRect.top - height) / 2;
    }
    else
    {
        format |= DT_SINGLELINE;
        const DWORD v = style & BS_VCENTER;
        format |= v == BS_TOP ? DT_TOP : v == BS_BOTTOM ? DT_BOTTOM : DT_VCENTER;
    }
    ::DrawTextW(dc, text.c_str(), -1, &textRect, format);
    if (cue && m_kind != PushButton)
    {
        // Around the text, as the platform's check boxes show their focus.
        RECT bounds = textRect;
        ::DrawTextW(dc, text.c_str(), -1, &bounds, (format & ~UINT(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
        // Measuring yields only a size; the box is then placed by the same alignment rules as the
        // text. A text 40 wide, centred in 100, has its frame starting 30 in.
        const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
        if (format & DT_RIGHT)
            bounds.left = textRect.right - w;
        else if (format & DT_CENTER)
            bounds.left = textRect.left + (textRect.right - textRect.left - w) / 2;
        else
            bounds.left = textRect.left;
        // Wrapped text needs no centring here, because textRect.top was already shifted when it
        // was drawn.
        if ((style & BS_VCENTER) == BS_BOTTOM)
            bounds.top = textRect.bottom - h;
        else if ((style & BS_VCENTER) != BS_TOP && !(style & BS_MULTILINE))
            bounds.top = textRect.top + (textRect.bottom - textRect.top - h) / 2;
        else
            bounds.top = textRect.top;
        bounds.right = bounds.left + w;
        bounds.bottom = bounds.top + h;
        DrawFocusAround(dc, bounds, text);
    }
    KMETHOD_END
}

// True when the focus rectangle has to be drawn by hand: the button has the focus, the window does
// not hide focus cues, and the current set has no picture for the focused state.
bool CKTransparentButton::NeedsFocusCue() const
{
    HWND wnd = GetHwnd();
    if (!m_focused || !wnd)
        return false;
    // The system keeps this flag set until the keyboard is used, so a mouse user sees no focus
    // rectangle.
    if (::SendMessageW(wnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS)
        return false;
    // A skin that draws focus has its own picture for it.
    const size_t at = size_t(m_set) * StateCount + size_t(m_default ? StateFocusedDefault : StateFocused);
    return at >= m_images.size() || !PictureAt(at);
}

// The frame goes one pixel outside the text and is then clipped to the client area, so a text
// filling the control still shows all four sides.
void CKTransparentButton::DrawFocusAround(HDC dc, const RECT& bounds, const std::wstring& text)
{
    RECT focus = bounds;
    if (text.empty())
    {
        // No text: around the whole control.
        ::GetClientRect(GetHwnd(), &focus);
    }
    else
        ::InflateRect(&focus, 1, 1);
    RECT client{};
    ::GetClientRect(GetHwnd(), &client);
    ::IntersectRect(&focus, &focus, &client);
    if (!::IsRectEmpty(&focus))
        ::DrawFocusRect(dc, &focus);
}

void CKTransparentButton::Redraw()
{
    HWND wnd = GetHwnd();
    if (!wnd)
        return;
    // When the parent paints the button, invalidating the button's own window would not bring a
    // new picture, so its area in the parent is invalidated instead.
    if (m_drawnByParent)
    {
        const RECT rc = CKWindowServices::RectInParent(wnd);
        ::InvalidateRect(::GetParent(wnd), &rc, FALSE);
    }
    else
        ::InvalidateRect(wnd, nullptr, FALSE);
}

// An indeterminate value on a radio button counts as unchecked and gives set 1. The state is
// compared with the last one so that messages changing nothing visible cause no repaint; setting
// m_lastState to -1, which is no state, forces one.
void CKTransparentButton::RefreshBackBufferState()
{
    KMETHOD_BEGIN(L"CKTransparentButton::RefreshBackBufferState")
    // The picture set follows the check state: checked 0, unchecked 1, indeterminate 2.
    if (m_kind != PushButton)
        m_set = m_check == BST_CHECKED ? 0 : m_check == BST_INDETERMINATE && m_kind != RadioButton ? 2 : 1;
    const int state = GetDrawState();
    if (state != m_lastState)
    {
        m_lastState = state;
        Redraw();
    }
    KMETHOD_END
}

void CKTransparentButton::OnPaint()
{
    KMETHOD_BEGIN(L"CKTransparentButton::OnPaint")
    m_backBuffer.PaintWindow(GetHwnd(), [this](HDC dc, const RECT& rc) { Draw(dc, rc); });
    KMETHOD_END
}

// Reports the background as erased without touching it, which avoids a flash before the picture is
// painted. If the parent draws the button, the request is turned into a repaint of the parent's
// area.
bool CKTransparentButton::OnEraseBkGnd(HDC)
{
    if (m_drawnByParent)
        Redraw();
    return true;
}

void CKTransparentButton::OnMouseMove(POINT point)
{
    KMETHOD_BEGIN(L"CKTransparentButton::OnMouseMove")
    HWND wnd = GetHwnd();
    // While the button holds the capture, m_pressed follows the pointer: dragging off releases the
    // look, dragging back presses it again. WM_LBUTTONUP reads the same flag, so letting go
    // outside is no click.
    if (::GetCapture() == wnd)
    {
        RECT rc;
        ::GetClientRect(wnd, &rc);
        const bool inside = ::PtInRect(&rc, point) != FALSE;
        if (inside != m_pressed)
        {
            m_pressed = inside;
            RefreshBackBufferState();
            ::UpdateWindow(wnd);
        }
    }
    if (m_hoverOn && !m_hot)
    {
        m_hot = true;
        // One request is enough until the leave message arrives. If it fails the flag stays false,
        // but m_hot is already set, so no further request is made while the button is hot.
        if (!m_trackingLeave)
        {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, wnd, 0};
            m_trackingLeave = ::TrackMouseEvent(&track) != FALSE;
        }
        RefreshBackBufferState();
    }
    KMETHOD_END
}

// A tracking request ends with the message it delivers, so the flag is reset for the next move to
// ask anew.
void CKTransparentButton::OnMouseLeave()
{
    KMETHOD_BEGIN(L"CKTransparentButton::OnMouseLeave")
    m_trackingLeave = false;
    m_hot = false;
    RefreshBackBufferState();
    KMETHOD_END
}

// Makes a push button's shape follow its picture: points over fully transparent pixels belong to
// what lies beneath.
LRESULT CKTransparentButton::OnNCHitTest(POINT screen)
{
    KMETHOD_BEGIN(L"CKTransparentButton::OnNCHitTest")
    HWND wnd = GetHwnd();
    const CKImage* image = CurrentImage();
    // With no picture there is no shape to test, and the whole rectangle stays clickable.
    if (!image || image->IsEmpty())
        return HTCLIENT;
    POINT pt = screen;
    ::ScreenToClient(wnd, &pt);
    RECT rc;
    ::GetClientRect(wnd, &rc);
    POINT pixel{};
    bool drawn = false;
    if (m_kind == PushButton)
        drawn = m_painter.CoordScreenToImage(rc, *image, pt, pixel);
    else
    {
        // Check and radio buttons: the picture at its own size; the text beside it stays clickable.
        return HTCLIENT;
    }
    // The top byte of a pixel is its alpha. 0x00FFFFFF lets the mouse through, while 0x01000000,
    // almost invisible, still counts as the button. HTTRANSPARENT passes the point on to windows
    // of the same thread.
    if (!drawn || (image->GetPixel(pixel.x, pixel.y) >> 24) == 0)
        return HTTRANSPARENT;
    return HTCLIENT;
    KMETHOD_END
}

// Clears the other radio buttons of this one's group. With A (group style), B and C followed by D
// (group style), choosing C walks back to A, clears A and B, and stops at D.
void CKTransparentButton::UncheckGroupSiblings()
{
    KMETHOD_BEGIN(L"CKTransparentButton::UncheckGroupSiblings")
    HWND wnd = GetHwnd();
    HWND parent = ::GetParent(wnd);
    auto uncheck = [&](HWND sibling) {
        if (sibling == wnd)
            return;
        // A sibling of this class is cleared directly; another radio button gets the message, and
        // other controls in the group are left alone.
        CKSubclassWnd* object = FromHandle(sibling);
        auto* button = dynamic_cast<CKTransparentButton*>(object);
        if (button && button->m_kind == RadioButton)
            button->SetCheck(BST_UNCHECKED);
        else if (!button && CKDialogSkinXmlConfig::GetControlTypeName(sibling) == L"radio")
            ::SendMessageW(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
    };
    // Backward to the control with the group style, forward until the next one.
    HWND first = wnd;
    // Without any group style the walk ends at the parent's first child, which then opens the
    // group.
    while (!(::GetWindowLongPtrW(first, GWL_STYLE) & WS_GROUP))
    {
        HWND previous = ::GetWindow(first, GW_HWNDPREV);
        if (!previous || ::GetParent(previous) != parent)
            break;
        first = previous;
    }
    for (HWND sibling = first; sibling; sibling = ::GetWindow(sibling, GW_HWNDNEXT))
    {
        // The first control is exempt, as it normally carries the group style itself and would end
        // the loop at once.
        if (sibling != first && (::GetWindowLongPtrW(sibling, GWL_STYLE) & WS_GROUP))
            break;
        uncheck(sibling);
    }
    KMETHOD_END
}

// Changes the check state only and does nothing for a push button. A three-state box goes from 0
// to 1 to 2 and back to 0. Notifying the owner is left to the platform's procedure.
void CKTransparentButton::Click()
{
    KMETHOD_BEGIN(L"CKTransparentButton::Click")
    if (m_kind == CheckBox)
        SetCheck(m_check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    else if (m_kind == ThreeStateCheckBox)
        SetCheck(m_check == BST_UNCHECKED ? BST_CHECKED
                 : m_check == BST_CHECKED ? BST_INDETERMINATE
                                          : BST_UNCHECKED);
    else if (m_kind == RadioButton)
    {
        SetCheck(BST_CHECKED);
        UncheckGroupSiblings();
    }
    KMETHOD_END
}

LRESULT CKTransparentButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (message)
    {
    case WM_PAINT:
        // Comes before the drawing so that default pictures are in place for the first paint.
        LoadDefaults();
        OnPaint();
        handled = true;
        return 0;
    case WM_PRINTCLIENT: {
        RECT rc;
        ::GetClientRect(GetHwnd(), &rc);
        Draw(reinterpret_cast<HDC>(wParam), rc);
        handled = true;
        return 0;
    }
    case WM_ERASEBKGND:
        handled = OnEraseBkGnd(reinterpret_cast<HDC>(wParam));
        return 1;
    case WM_MOUSEMOVE:
        OnMouseMove(POINT{XOf(lParam), YOf(lParam)});
        break;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        break;
    case WM_NCHITTEST:
        handled = true;
        return OnNCHitTest(POINT{XOf(lParam), YOf(lParam)});
    case WM_UPDATEUISTATE:
        // Keyboard use shows the focus cue: draw again with the new state.
        Redraw();
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const LRESULT r = DefProc(message, wParam, lParam); // focus and capture as the platform does
        m_pressed = true;
        RefreshBackBufferState();
        handled = true;
        return r;
    }
    case WM_LBUTTONUP: {
        // The platform's handling of this message releases the capture and sends BN_CLICKED. Since
        // it runs after this case, the owner's handler already reads the new check state.
        const bool click = m_pressed && ::GetCapture() == GetHwnd();
        m_pressed = false;
        if (click)
            Click();
        RefreshBackBufferState();
        break;
    }
    // Space is the keyboard's click; the message goes on afterwards, so the owner is notified
    // after the check has changed.
    case WM_KEYUP:
        if (wParam == VK_SPACE)
            Click();
        break;
    // Covers a press that ends without a button-up, such as another window taking the capture;
    // after a normal release m_pressed is already false and nothing happens.
    case WM_CAPTURECHANGED:
        if (m_pressed)
        {
            m_pressed = false;
            RefreshBackBufferState();
        }
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        m_focused = message == WM_SETFOCUS;
        m_lastState = -1; // the focus cue changes even where the picture does not
        RefreshBackBufferState();
        break;
    case WM_ENABLE:
        m_lastState = -1; // the window's enabled state changes after this message
        Redraw();
        break;
    case WM_SETTEXT: {
        const LRESULT r = DefProc(message, wParam, lParam);
        // The copy used for drawing changes only when the window accepted the text; a null pointer
        // means an empty text.
        if (r)
            m_text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        Redraw();
        handled = true;
        return r;
    }
    // Only the handle is kept, so the font must stay valid as long as the button draws with it.
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        break;
    case BM_SETSTYLE: {
        // The dialog manager moves the default button by sending BS_DEFPUSHBUTTON or
        // BS_PUSHBUTTON. That is noted in m_default and the platform gets BS_OWNERDRAW in its
        // place, otherwise it would draw the button itself. A type that is already BS_OWNERDRAW
        // says nothing about the default and leaves the flag alone.
        if ((wParam & 0xF) != BS_OWNERDRAW)
            m_default = (wParam & 0xF) == BS_DEFPUSHBUTTON;
        const LRESULT r = DefProc(message, (wParam & ~WPARAM(0xF)) | BS_OWNERDRAW, lParam);
        RefreshBackBufferState();
        handled = true;
        return r;
    }
    // An owner-draw button keeps no check state, so the answer comes from m_check.
    case BM_GETCHECK:
        handled = true;
        return m_check;
    case BM_SETCHECK:
        SetCheck(int(wParam));
        handled = true;
        return 0;
    case BM_GETSTATE: {
        handled = true;
        // The two lowest bits of the answer are the check state; the pressed and focus bits above
        // them remain the platform's.
        return (DefProc(message, wParam, lParam) & ~LRESULT(3)) | m_check;
    }
    case BM_CLICK:
        // The platform's click presses and releases the button; the check follows here.
        break;
    case WM_GETDLGCODE: {
        // DLGC_BUTTON lets the dialog manager press the button on its own mnemonic (Alt and the
        // letter after "&"), and on nothing else.
        const LRESULT r =
            DefProc(message, wParam, lParam) & ~LRESULT(DLGC_UNDEFPUSHBUTTON | DLGC_DEFPUSHBUTTON);
        handled = true;
        // The window's style says owner-draw, so the platform cannot tell which button is the
        // default one; both flags are removed above and the right one is set from m_default.
        if (m_kind == PushButton)
            return r | DLGC_BUTTON | (m_default ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        return r | DLGC_BUTTON | (m_kind == RadioButton ? DLGC_RADIOBUTTON : 0);
    }
    }
    // Messages that left the switch by break have handled still false, so this value is dropped
    // and the platform's procedure answers.
    return 0;
}
