/*
 * Replaces a window's standard frame and caption by answering its non-client messages. Attach
 * picks the buttons from the window's styles and must come first, since message handling and
 * painting do nothing without a window. Layout turns the margins and sizes into button rectangles
 * in window coordinates, and painting, hit testing, tooltips and the screen-reader child windows
 * read those same rectangles, so Layout has to run before them after a size change. Mouse messages
 * change the button states, a changed state repaints, and a completed click goes to the client,
 * which also does the drawing.
 */
#include "KCustomCaption.h"
#include "KMethodGuard.h"
#include "KWindowServices.h"
#include "KWindowBoundary.h"
#include <algorithm>
#include <commctrl.h>
#include <windowsx.h>

namespace
{
// Posted by ProcessMessage to its own window after a text or icon change, and answered there like
// WM_NCPAINT.
const UINT WM_KCAPTION_REPAINT = WM_APP + 0x3C1;
const wchar_t* const AccessibleClass = L"KCaptionButton";
// Control ids of the buttons' windows, far from any dialog's own (id 1 would pass for an OK button).
const int AccessibleIdBase = 0xFFA0;

// GetWindowTextW writes a terminator too, hence the extra character. The final resize to the
// copied count drops it, so an empty title gives an empty string.
std::wstring WindowText(HWND wnd)
{
    std::wstring text(size_t(GetWindowTextLengthW(wnd)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(wnd, text.data(), int(text.size()))));
    return text;
}

// Restore shares the maximise code because both stand for one button place. Help falls to the
// default, as does any code not listed.
int HitCode(int code)
{
    switch (code)
    {
    case CKCustomCaption::Close:
        return HTCLOSE;
    case CKCustomCaption::Maximize:
    case CKCustomCaption::Restore:
        return HTMAXBUTTON;
    case CKCustomCaption::Minimize:
        return HTMINBUTTON;
    default:
        return HTHELP;
    }
}

// The result counts from the outer top left corner, not from the client area: with the window at
// (100, 50), the screen point (110, 60) becomes (10, 10).
POINT ScreenToWindow(HWND hwnd, POINT screen)
{
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    return {screen.x - rc.left, screen.y - rc.top};
}
} // namespace

// Starting from the system's height means a caption whose height is not set leaves the window's
// size alone in Attach.
CKCustomCaption::CKCustomCaption() : m_captionHeight(GetSystemMetrics(SM_CYCAPTION)) {}

CKCustomCaption::~CKCustomCaption() = default;

int CKCustomCaption::SystemCaptionHeight() const
{
    return GetSystemMetrics(SM_CYCAPTION);
}

bool CKCustomCaption::KeepsSystemHeight() const
{
    return m_captionHeight <= SystemCaptionHeight();
}

void CKCustomCaption::Attach(HWND hwnd, CClient* client)
{
    KMETHOD_BEGIN(L"CKCustomCaption::Attach")
    m_hwnd = hwnd;
    m_client = client;
    // The order of the pushes below is the order on the screen from right to left, because Layout
    // places the first button outermost.
    m_buttons.clear();
    m_accessible.clear(); // another window's children
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    const LONG exStyle = GetWindowLongW(hwnd, GWL_EXSTYLE);
    if (style & WS_SYSMENU)
        m_buttons.push_back(Close);
    if (style & WS_MAXIMIZEBOX)
        m_buttons.push_back(Maximize);
    if (style & WS_MINIMIZEBOX)
        m_buttons.push_back(Minimize);
    if (exStyle & WS_EX_CONTEXTHELP)
        m_buttons.push_back(Help);
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    if (!KeepsSystemHeight())
    {
        // The growth is split so that the window stays centred and an odd pixel goes to the
        // bottom: for a caption of 30 against a system height of 23, grow is 7, the top moves up 3
        // and the bottom down 4.
        const int grow = m_captionHeight - SystemCaptionHeight();
        rc.top -= grow / 2;
        rc.bottom += grow - grow / 2;
    }
    // SWP_FRAMECHANGED makes the platform ask for the client area again through WM_NCCALCSIZE even
    // when the size stays the same. Without it the old frame would remain until the next resize.
    SetWindowPos(hwnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Layout();
    UpdateAccessibleButtons();

    // The buttons' tip is made when the mouse first comes to the caption: a window made at start
    // costs the first view its time.
    m_tooltip.reset();
    KMETHOD_END
}

// The keys come from m_buttons, which holds Maximize and not Restore, so ask with Maximize even
// while the window is zoomed.
HWND CKCustomCaption::GetAccessibleButton(int code) const
{
    auto it = m_accessible.find(code);
    return it == m_accessible.end() ? nullptr : it->second;
}

LRESULT CALLBACK CKCustomCaption::AccessibleProc(HWND hwnd, UINT message, WPARAM wParam,
                                                 LPARAM lParam) noexcept
{
    return KWindowBoundary::Run(L"CKCustomCaption::AccessibleProc", LRESULT(0), [&]() -> LRESULT {
        switch (message)
        {
        case WM_NCHITTEST:
            // Lets the mouse through to the window below, so these children do not take hover or
            // clicks from it.
            return HTTRANSPARENT;
        case BM_CLICK: {
            // The pointer is stored after the window has been created, so it can still be null
            // here, which the test below allows for.
            auto* caption = reinterpret_cast<CKCustomCaption*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            // Undoes the id given at creation: 0xFFA1 minus 0xFFA0 is 1, Maximize.
            const int code = int(GetWindowLongPtrW(hwnd, GWLP_ID)) - AccessibleIdBase;
            if (caption && caption->m_client)
            {
                RECT rc{};
                GetWindowRect(hwnd, &rc);
                caption->m_client->CC_OnCaptionButton(
                    code == Maximize && IsZoomed(caption->m_hwnd) ? Restore : code,
                    POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
            }
            return 0;
        }
        default:
            break;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    });
}

// Can be called repeatedly: it creates missing children, renames those whose text changed and
// moves those out of place. It reads the rectangles Layout made, so Layout goes first.
void CKCustomCaption::UpdateAccessibleButtons()
{
    KMETHOD_BEGIN(L"CKCustomCaption::UpdateAccessibleButtons")
    if (!m_hwnd)
        return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = AccessibleProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = AccessibleClass;
    RegisterClassExW(&wc); // a second registration fails harmlessly
    RECT window{};
    GetWindowRect(m_hwnd, &window);
    for (int code : m_buttons)
    {
        // A new code gets a null entry here, and the reference writes the created handle straight
        // into the map. If creation fails the entry stays null and the next call tries again.
        HWND& child = m_accessible[code];
        const std::wstring name = m_client ? m_client->CC_GetAccessibleName(code) : std::wstring();
        if (!child || !IsWindow(child))
        {
            // Its own group and no tab stop: neither Tab nor the arrow keys bring the focus here.
            child = CreateWindowExW(WS_EX_NOPARENTNOTIFY, AccessibleClass, name.c_str(),
                                    WS_CHILD | WS_VISIBLE | WS_GROUP, 0, 0, 0, 0, m_hwnd,
                                    reinterpret_cast<HMENU>(INT_PTR(AccessibleIdBase + code)),
                                    GetModuleHandleW(nullptr), nullptr);
            if (!child)
                continue;
            SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        }
        else if (WindowText(child) != name)
            SetWindowTextW(child, name.c_str());
        // From window to screen to client coordinates of the parent. The caption lies above the
        // client area, so the top comes out negative: with a frame of 3 and a caption of 30 the
        // client starts at 33, and a button at 8 lands at -25.
        RECT rc = GetButtonRect(code);
        OffsetRect(&rc, window.left, window.top);
        MapWindowPoints(HWND_DESKTOP, m_hwnd, reinterpret_cast<POINT*>(&rc), 2);
        if (rc.left > rc.right)
            std::swap(rc.left, rc.right); // a mirrored window maps its corners the other way round
        // Each move is several round trips to the window server: a button in its place stays.
        const RECT placed = CKWindowServices::WindowRectInParent(child);
        if (EqualRect(&placed, &rc) && !::GetWindow(child, GW_HWNDNEXT))
            continue;
        SetWindowPos(child, HWND_BOTTOM, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                     SWP_NOACTIVATE);
    }
    KMETHOD_END
}

// Adds the tools without rectangles, which UpdateTooltips then sets. If there is no client yet,
// the tooltip window stays without tools.
void CKCustomCaption::CreateTooltip()
{
    KMETHOD_BEGIN(L"CKCustomCaption::CreateTooltip")
    HWND hwnd = m_hwnd;
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    m_tooltip.reset(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                    WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr, nullptr, nullptr));
    if (m_tooltip && m_client)
    {
        for (int code : m_buttons)
        {
            std::wstring text = m_client->CC_GetTooltipText(code);
            TTTOOLINFOW info{};
            info.cbSize = sizeof(info);
            info.uFlags = TTF_SUBCLASS;
            info.hwnd = hwnd;
            // The id together with the window identifies the tool, so Refresh and UpdateTooltips
            // must build it the same way. Adding 1 keeps Close, whose code is 0, from having the
            // id 0.
            info.uId = UINT_PTR(code + 1);
            info.lpszText = text.data();
            SendMessageW(m_tooltip.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        }
        UpdateTooltips();
    }
    KMETHOD_END
}

RECT CKCustomCaption::GetCaptionRect() const
{
    RECT rc{};
    GetWindowRect(m_hwnd, &rc);
    // Starts at the window's top edge and so includes the upper frame strip, which has the same
    // thickness as the bottom one: 3 + 30 gives a height of 33.
    return {0, 0, rc.right - rc.left, m_frameBottom + m_captionHeight};
}

// Works from the right edge inwards. With a width of 400, a side of 3, a margin of 7 and buttons
// of 20 by 20, the first spans 370 to 390 and the second 350 to 370.
void CKCustomCaption::Layout()
{
    m_rects.clear();
    const RECT caption = GetCaptionRect();
    int right = caption.right - m_frameSide - m_rightMargin;
    for (int code : m_buttons)
    {
        // The system's size serves for a button that was given none through SetButtonSize.
        SIZE size{GetSystemMetrics(SM_CXSIZE), GetSystemMetrics(SM_CYSIZE)};
        auto it = m_buttonSizes.find(code);
        if (it != m_buttonSizes.end())
            size = it->second;
        // Centres the button in the caption below the upper frame strip: 3 + (30 - 20) / 2 is 8.
        const int top = m_frameBottom + (m_captionHeight - size.cy) / 2;
        m_rects[code] = {right - size.cx, top, right, top + size.cy};
        right -= size.cx;
    }
}

// Layout must come first, as the tooltip areas and the children are placed from its rectangles. A
// tooltip not made yet needs no new text, since CreateTooltip asks the client for it then.
void CKCustomCaption::Refresh()
{
    KMETHOD_BEGIN(L"CKCustomCaption::Refresh")
    if (!m_hwnd)
        return;
    Layout();
    if (m_tooltip && m_client)
    {
        for (int code : m_buttons)
        {
            std::wstring text = m_client->CC_GetTooltipText(code);
            TTTOOLINFOW info{};
            info.cbSize = sizeof(info);
            info.hwnd = m_hwnd;
            info.uId = UINT_PTR(code + 1);
            info.lpszText = text.data();
            SendMessageW(m_tooltip.get(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
        }
    }
    UpdateTooltips();
    UpdateAccessibleButtons();
    KMETHOD_END
}

void CKCustomCaption::UpdateTooltips()
{
    if (!m_tooltip)
        return;
    POINT origin{0, 0};
    ClientToScreen(m_hwnd, &origin);
    // Where the client area starts within the window, say (3, 33). Tool rectangles are in client
    // coordinates, so this offset is taken off each button's rectangle, which gives negative tops
    // for the caption.
    const POINT window = ScreenToWindow(m_hwnd, origin);
    for (int code : m_buttons)
    {
        TTTOOLINFOW info{};
        info.cbSize = sizeof(info);
        info.hwnd = m_hwnd;
        info.uId = UINT_PTR(code + 1);
        info.rect = GetButtonRect(code);
        OffsetRect(&info.rect, -window.x, -window.y);
        SendMessageW(m_tooltip.get(), TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
    }
}

RECT CKCustomCaption::GetButtonRect(int code) const
{
    // Restore is drawn in Maximize's place and has no rectangle of its own.
    auto it = m_rects.find(code == Restore ? Maximize : code);
    return it == m_rects.end() ? RECT{} : it->second;
}

int CKCustomCaption::GetButtonState(int code) const
{
    auto it = m_states.find(code);
    return it == m_states.end() ? Normal : it->second;
}

// Reports the place's code, so a zoomed window still gives Maximize, and callers turn it into
// Restore themselves. PtInRect leaves out the right and bottom edges, so a pixel between two
// neighbours belongs to one of them.
int CKCustomCaption::ButtonAt(POINT screen) const
{
    const POINT pt = ScreenToWindow(m_hwnd, screen);
    for (int code : m_buttons)
    {
        const RECT rc = GetButtonRect(code);
        if (PtInRect(&rc, pt))
            return code;
    }
    return -1;
}

void CKCustomCaption::SetState(int code, int state)
{
    // Mouse moves call this for each button, so an unchanged state must not cause a repaint.
    if (GetButtonState(code) == state)
        return;
    m_states[code] = state;
    Paint();
}

// Also forgets the pressed button, which cancels a click in progress. It paints once at most,
// however many buttons change.
void CKCustomCaption::ResetStates()
{
    bool changed = false;
    for (auto& entry : m_states)
    {
        changed = changed || entry.second != Normal;
        entry.second = Normal;
    }
    m_pressed = -1;
    if (changed)
        Paint();
}

void CKCustomCaption::Paint()
{
    KMETHOD_BEGIN(L"CKCustomCaption::Paint")
    if (!m_hwnd || !m_client || !IsWindowVisible(m_hwnd))
        return;
    KWindowDC dc(m_hwnd, true);
    if (!dc.get())
        return;
    RECT window{};
    GetWindowRect(m_hwnd, &window);
    const int w = window.right - window.left, h = window.bottom - window.top;
    const int band = m_frameBottom + m_captionHeight;
    // Only the non-client area: the client draws itself.
    ExcludeClipRect(dc.get(), m_frameSide, band, w - m_frameSide, h - m_frameBottom);
    m_client->CC_DrawFrameEdge(dc.get(), 0, {0, m_frameBottom, m_frameSide, h - m_frameBottom}, m_active);
    m_client->CC_DrawFrameEdge(dc.get(), 2, {w - m_frameSide, m_frameBottom, w, h - m_frameBottom}, m_active);
    m_client->CC_DrawFrameEdge(dc.get(), 1, {0, 0, w, m_frameBottom}, m_active);
    m_client->CC_DrawFrameEdge(dc.get(), 3, {0, h - m_frameBottom, w, h}, m_active);
    const RECT caption{m_frameSide, m_frameBottom, w - m_frameSide, band};
    m_client->CC_DrawCaptionBackground(dc.get(), caption, m_active);

    // The title margin counts without an icon. With one, the text starts after it: a side of 3, a
    // margin of 5, an icon of 16 and a gap of 5 give 29 instead of 3 + 8 = 11.
    int textLeft = caption.left + m_titleMargin;
    HICON icon = reinterpret_cast<HICON>(SendMessageW(m_hwnd, WM_GETICON, ICON_SMALL, 0));
    if (!icon)
        icon = reinterpret_cast<HICON>(GetClassLongPtrW(m_hwnd, GCLP_HICONSM));
    if (icon)
    {
        const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
        const int x = caption.left + m_iconMargin;
        DrawIconEx(dc.get(), x, caption.top + (m_captionHeight - cy) / 2, icon, cx, cy, 0, nullptr,
                   DI_NORMAL);
        textLeft = x + cx + m_iconGap;
    }
    // The title ends at the leftmost button, or at the caption's right edge when there are no
    // buttons.
    int textRight = caption.right;
    for (int code : m_buttons)
        textRight = std::min<int>(textRight, GetButtonRect(code).left);
    const int length = GetWindowTextLengthW(m_hwnd);
    std::wstring title(size_t(length) + 1, L'\0');
    title.resize(size_t(GetWindowTextW(m_hwnd, title.data(), length + 1)));
    m_client->CC_DrawText(dc.get(), title, {textLeft, caption.top, textRight, caption.bottom}, m_active);

    for (int code : m_buttons)
    {
        // Just the picture changes to Restore; state and rectangle stay under Maximize, the code
        // that hit testing stores them by.
        const int drawn = code == Maximize && IsZoomed(m_hwnd) ? Restore : code;
        m_client->CC_DrawButton(dc.get(), drawn, GetButtonState(code), m_active, GetButtonRect(code));
    }
    KMETHOD_END
}

// False hands the message on to the default handling, even in cases that have already updated
// something here.
bool CKCustomCaption::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    KMETHOD_BEGIN(L"CKCustomCaption::ProcessMessage")
    if (!m_hwnd)
        return false;
    switch (message)
    {
    case WM_NCCALCSIZE: {
        RECT* rc = &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
        // With wParam zero, lParam points to a plain rectangle instead of the parameter structure.
        if (!wParam)
            rc = reinterpret_cast<RECT*>(lParam);
        rc->left += m_frameSide;
        rc->right -= m_frameSide;
        rc->top += m_frameBottom + m_captionHeight;
        rc->bottom -= m_frameBottom;
        // A window lower than its caption and frame gets an empty client area instead of an
        // inverted one.
        if (rc->bottom < rc->top)
            rc->bottom = rc->top;
        result = 0;
        return true;
    }
    case WM_NCPAINT:
    case WM_KCAPTION_REPAINT:
        Paint();
        result = 0;
        return true;
    case WM_NCACTIVATE:
        m_active = wParam != FALSE;
        Paint();
        // TRUE lets the change of activation go ahead. Handling the message here keeps the
        // platform from drawing its own caption.
        result = TRUE;
        return true;
    case WM_SETTEXT:
    case WM_SETICON:
        // The platform draws its own caption with the new text; ours goes over it afterwards.
        PostMessageW(m_hwnd, WM_KCAPTION_REPAINT, 0, 0);
        return false;
    case WM_NCHITTEST: {
        const POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Buttons are tested first because they lie inside the caption area, which would otherwise
        // claim them for dragging.
        const int code = ButtonAt(screen);
        if (code >= 0)
        {
            result = HitCode(code);
            return true;
        }
        const POINT pt = ScreenToWindow(m_hwnd, screen);
        const RECT caption = GetCaptionRect();
        // The frame strips are left out, so the default handling can still answer for the borders.
        if (pt.y >= m_frameBottom && pt.y < caption.bottom && pt.x >= m_frameSide &&
            pt.x < caption.right - m_frameSide)
        {
            result = HTCAPTION;
            return true;
        }
        return false;
    }
    case WM_NCMOUSEMOVE: {
        // Leave tracking ends once it has reported, so it is requested again after each
        // WM_NCMOUSELEAVE and not on every move.
        if (!m_tracking)
        {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_NONCLIENT, m_hwnd, 0};
            m_tracking = TrackMouseEvent(&track) != FALSE;
        }
        const int code = ButtonAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // Makes at most one button hot. Over none of them the code is -1, and they all return to
        // normal.
        for (int b : m_buttons)
            SetState(b, b == code ? Hot : Normal);
        if (!m_tooltip)
            CreateTooltip();
        if (m_tooltip)
        {
            // The tooltip knows its areas in client coordinates, so the non-client move is passed
            // to it as an ordinary WM_MOUSEMOVE at the converted point.
            POINT client{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(m_hwnd, &client);
            MSG msg{m_hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y), DWORD(GetMessageTime()), {}};
            SendMessageW(m_tooltip.get(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
        }
        return false;
    }
    case WM_NCMOUSELEAVE:
        m_tracking = false;
        // A reset would forget the pressed button, and the capture taken by a press can itself
        // move the mouse out of the non-client area.
        if (m_pressed < 0)
            ResetStates();
        return false;
    case WM_NCLBUTTONDOWN:
    // The second press of a quick pair arrives as a double click and counts as a normal press.
    case WM_NCLBUTTONDBLCLK: {
        const int code = ButtonAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (code < 0)
            return false;
        m_pressed = code;
        SetState(code, Pressed);
        // With the capture, the following moves and the release arrive as client messages even
        // outside the window, which is why the cases below convert from client coordinates.
        SetCapture(m_hwnd);
        result = 0;
        return true;
    }
    case WM_MOUSEMOVE:
        if (m_pressed >= 0)
        {
            POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(m_hwnd, &screen);
            // Dragging off the button shows it released without giving up the press, and coming
            // back presses it again.
            SetState(m_pressed, ButtonAt(screen) == m_pressed ? Pressed : Normal);
            result = 0;
            return true;
        }
        return false;
    case WM_LBUTTONUP:
        if (m_pressed >= 0)
        {
            // Copied first because ReleaseCapture sends WM_CAPTURECHANGED at once, and that resets
            // m_pressed to -1.
            const int code = m_pressed;
            POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(m_hwnd, &screen);
            ReleaseCapture();
            ResetStates();
            // A release elsewhere does nothing. The client is called after the states are reset,
            // so its handler finds no press still pending.
            if (ButtonAt(screen) == code && m_client)
                m_client->CC_OnCaptionButton(code == Maximize && IsZoomed(m_hwnd) ? Restore : code, screen);
            result = 0;
            return true;
        }
        return false;
    case WM_CAPTURECHANGED:
    case WM_NCRBUTTONDOWN:
    case WM_ENTERMENULOOP:
        // Losing the capture, a right click or a menu abandons the press without telling the
        // client.
        ResetStates();
        return false;
    case WM_SIZE:
        Layout();
        UpdateTooltips();
        UpdateAccessibleButtons();
        return false;
    // Leaves the children alone: a mere move does not change their place in the parent, and a new
    // size also brings WM_SIZE from the default handling.
    case WM_WINDOWPOSCHANGED:
        Layout();
        UpdateTooltips();
        return false;
    case WM_DESTROY:
        // The platform destroys children with their parent, so the handles are just dropped.
        m_accessible.clear();
        return false;
    default:
        return false;
    }
    KMETHOD_END
}
