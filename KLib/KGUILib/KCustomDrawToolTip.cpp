/*
 * Replaces the look and size of a standard tooltip with a title, a text and an icon. Create only
 * stores the settings; the first AddTool makes the window and subclasses it. From then on the
 * platform decides when and where a tip appears, while WindowProc looks up the current tool and
 * draws it. Arrange does the layout for both measuring and drawing, so a tip's size fits its
 * contents. Fonts and colours are read at that moment, so changes show at the next measuring or
 * painting.
 */
#include "KCustomDrawToolTip.h"
#include "KImage.h"
#include "KMethodGuard.h"
#include <algorithm>
#include <commctrl.h>

namespace
{
const int kMargin = 3;       // inner margin left and right, and the gap beside the icon
const int kTop = 7;          // inner margin at the top
const int kExtraHeight = 10; // the height grows by this over the measured texts
const int kExtraWidth = 3;
} // namespace

// Ends the subclassing before the members are destroyed, while m_window still holds its handle.
CKCustomDrawToolTip::~CKCustomDrawToolTip()
{
    UnsubclassWindow();
}

// Must come before the first AddTool, as MakeWindow uses these values once; a later call does not
// alter an existing window.
void CKCustomDrawToolTip::Create(HWND owner, int maxWidth, DWORD extraStyle,
                                 std::function<void(HWND)> configure)
{
    KMETHOD_BEGIN(L"CKCustomDrawToolTip::Create")
    m_owner = owner;
    m_maxWidth = maxWidth;
    m_extraStyle = extraStyle;
    m_configure = std::move(configure);
    KMETHOD_END
}

void CKCustomDrawToolTip::MakeWindow()
{
    KMETHOD_BEGIN(L"CKCustomDrawToolTip::MakeWindow")
    if (m_window)
        return;
    INITCOMMONCONTROLSEX init{sizeof(init), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&init);
    m_window.reset(::CreateWindowExW(
        WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP | m_extraStyle,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_owner, nullptr, nullptr, nullptr));
    if (!m_window)
        throw K_WIN32_ERROR(KE_UNDEFINED);
    ::SendMessageW(m_window.get(), TTM_SETMAXTIPWIDTH, 0, m_maxWidth);
    SubclassWindow(m_window.get());
    // The caller's adjustments run after our own settings, so they can override the maximum width.
    if (m_configure)
        m_configure(m_window.get());
    // Activate may have been called before there was a window; a stored "off" is applied here.
    if (!m_active)
        ::SendMessageW(m_window.get(), TTM_ACTIVATE, FALSE, 0);
    KMETHOD_END
}

void CKCustomDrawToolTip::AddTool(HWND window, const std::wstring& title, const std::wstring& text,
                                  const CKImage* icon)
{
    KMETHOD_BEGIN(L"CKCustomDrawToolTip::AddTool")
    MakeWindow();
    // Only the icon's pointer is kept, so the image must outlive its use in the tip.
    m_tools.push_back({window, title, text, icon});
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    // The tool is identified by its own handle and reports to its parent; a window without a
    // parent reports to itself.
    info.hwnd = ::GetParent(window) ? ::GetParent(window) : window;
    info.uId = reinterpret_cast<UINT_PTR>(window);
    std::wstring shown = text.empty() ? title : text; // the platform shows a tip only when it has text
    info.lpszText = &shown[0];
    ::SendMessageW(m_window.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    KMETHOD_END
}

// Changing our record is enough for a known window, because the tip is drawn from m_tools and not
// from the platform's text. An unknown window is added as a new tool.
void CKCustomDrawToolTip::UpdateTool(HWND window, const std::wstring& title, const std::wstring& text,
                                     const CKImage* icon)
{
    for (Tool& tool : m_tools)
        if (tool.window == window)
        {
            tool.title = title;
            tool.text = text;
            tool.icon = icon;
            return;
        }
    AddTool(window, title, text, icon);
}

void CKCustomDrawToolTip::SetColors(COLORREF background, COLORREF title, COLORREF text)
{
    m_background = background;
    m_titleColor = title;
    m_textColor = text;
}

void CKCustomDrawToolTip::SetFonts(HFONT title, HFONT text)
{
    m_titleFont = title;
    m_textFont = text;
}

void CKCustomDrawToolTip::Activate(bool on)
{
    m_active = on;
    if (m_window)
        ::SendMessageW(m_window.get(), TTM_ACTIVATE, on, 0);
}

// Before the platform has a current tool, the first one added is used, so the tip can already be
// measured. The result is null when the list is empty or the current tool is not in it.
const CKCustomDrawToolTip::Tool* CKCustomDrawToolTip::CurrentTool() const
{
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    if (!m_window || !::SendMessageW(m_window.get(), TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&info)))
        return m_tools.empty() ? nullptr : &m_tools.front();
    for (const Tool& tool : m_tools)
        if (reinterpret_cast<UINT_PTR>(tool.window) == info.uId)
            return &tool;
    return nullptr;
}

// Computes positions relative to a corner at 0, 0. With a maximum width of 300 and an icon 32 by
// 32, iconSpace is 35 and texts wrap at 300 - 6 - 35 = 259. If the title then measures 100 by 16
// and the text 120 by 32, the tip is 3 + 35 + 120 + 3 + 3 = 164 wide and 48 + 10 = 58 high.
CKCustomDrawToolTip::Layout CKCustomDrawToolTip::Arrange(HDC dc, const Tool& tool) const
{
    Layout l;
    if (tool.icon)
    {
        l.iconWidth = tool.icon->GetWidth();
        l.iconHeight = tool.icon->GetHeight();
    }
    const int iconSpace = l.iconWidth ? l.iconWidth + kMargin : 0;
    // At least 10 pixels stay for the text, even when a wide icon uses up the maximum width.
    const int textWidth = std::max(10, m_maxWidth - 2 * kMargin - iconSpace);
    const UINT flags =
        DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT | (m_rtl ? DT_RIGHT | DT_RTLREADING : DT_LEFT);
    RECT title = {0, 0, textWidth, 0}, text = {0, 0, textWidth, 0};
    if (!tool.title.empty())
    {
        KSelectObject font(dc, m_titleFont);
        ::DrawTextW(dc, tool.title.c_str(), -1, &title, flags);
    }
    if (!tool.text.empty())
    {
        KSelectObject font(dc, m_textFont);
        ::DrawTextW(dc, tool.text.c_str(), -1, &text, flags);
    }
    const int measuredWidth = std::max(title.right, text.right);
    const int measuredHeight = title.bottom + text.bottom;
    l.size.cx = kMargin + iconSpace + measuredWidth + kMargin + kExtraWidth;
    // An icon taller than both texts together sets the height.
    l.size.cy = std::max(measuredHeight, l.iconHeight) + kExtraHeight;
    // In right-to-left layout the icon stands on the right, so the texts start at the plain
    // margin.
    const int left = m_rtl ? kMargin : kMargin + iconSpace;
    l.title = {left, kTop, left + measuredWidth + kExtraWidth, kTop + title.bottom};
    l.text = {left, l.title.bottom, left + measuredWidth + kExtraWidth, l.title.bottom + text.bottom};
    return l;
}

SIZE CKCustomDrawToolTip::Measure(HDC dc, const Tool& tool) const
{
    return Arrange(dc, tool).size;
}

// Fills the whole rectangle first, then shifts Arrange's positions to its corner. The text flags
// must match those used for measuring, or lines would wrap differently from the space reserved.
void CKCustomDrawToolTip::Draw(HDC dc, const RECT& rect, const Tool& tool) const
{
    KMETHOD_BEGIN(L"CKCustomDrawToolTip::Draw")
    KBrushHandle background(::CreateSolidBrush(m_background));
    ::FillRect(dc, &rect, background.get());
    const Layout l = Arrange(dc, tool);
    if (tool.icon)
    {
        // The icon is centred in the actual height, while the texts start from the top margin.
        const int y = rect.top + (rect.bottom - rect.top - l.iconHeight) / 2;
        const int x = m_rtl ? rect.right - kMargin - l.iconWidth : rect.left + kMargin;
        tool.icon->Draw(dc, x, y);
    }
    const UINT flags = DT_WORDBREAK | DT_NOPREFIX | (m_rtl ? DT_RIGHT | DT_RTLREADING : DT_LEFT);
    ::SetBkMode(dc, TRANSPARENT);
    RECT title = l.title, text = l.text;
    ::OffsetRect(&title, rect.left, rect.top);
    ::OffsetRect(&text, rect.left, rect.top);
    {
        KSelectObject font(dc, m_titleFont);
        ::SetTextColor(dc, m_titleColor);
        ::DrawTextW(dc, tool.title.c_str(), -1, &title, flags);
    }
    KSelectObject font(dc, m_textFont);
    ::SetTextColor(dc, m_textColor);
    ::DrawTextW(dc, tool.text.c_str(), -1, &text, flags);
    KMETHOD_END
}

LRESULT CKCustomDrawToolTip::WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (message)
    {
    case WM_PAINT: {
        KPaintDC paint(GetHwnd());
        RECT rc;
        ::GetClientRect(GetHwnd(), &rc);
        if (const Tool* tool = CurrentTool())
            Draw(paint.get(), rc, *tool);
        handled = true;
        return 0;
    }
    // The same picture for callers that bring their own context in wParam, such as window
    // animation.
    case WM_PRINTCLIENT: {
        RECT rc;
        ::GetClientRect(GetHwnd(), &rc);
        if (const Tool* tool = CurrentTool())
            Draw(reinterpret_cast<HDC>(wParam), rc, *tool);
        handled = true;
        return 0;
    }
    // Reports the background as erased, since Draw fills all of it; a separate erase would
    // flicker.
    case WM_ERASEBKGND:
        handled = true;
        return 1;
    case WM_WINDOWPOSCHANGING: {
        // The tip takes the size of its own layout, not the platform's.
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        const Tool* tool = CurrentTool();
        // A pure move carries no valid size and is left alone, as it is when no tool is known.
        if (tool && !(pos->flags & SWP_NOSIZE))
        {
            KWindowDC dc(GetHwnd());
            const SIZE size = Measure(dc.get(), *tool);
            pos->cx = size.cx;
            pos->cy = size.cy;
        }
        (void)wParam;
        break;
    }
    }
    return 0;
}
