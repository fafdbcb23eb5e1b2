/*
 * Lays out a row of buttons wide enough for the captions they may show, then fits the attached
 * windows into the space left over. SetButtons must run while the buttons still have their
 * designed positions, because it records the gaps that every later layout reuses. The first button
 * is the outermost, and the row grows inwards from its fixed outer edge.
 */
#include "KButtonBar.h"
#include "KWindowServices.h"
#include "KGdiHandle.h"
#include "KMethodGuard.h"
#include <algorithm>

namespace
{
void Place(HWND wnd, int left, int top, int width, int height)
{
    ::SetWindowPos(wnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}
} // namespace

void ButtonBar::SetButtons(const std::vector<std::pair<HWND, std::vector<std::wstring>>>& buttons)
{
    m_buttons.clear();
    m_gaps.clear();
    for (const auto& [button, ids] : buttons)
        m_buttons.push_back({button, ids});
    for (size_t i = 0; i + 1 < m_buttons.size(); ++i)
    {
        const RECT a = CKWindowServices::WindowRectInParent(m_buttons[i].button);
        const RECT b = CKWindowServices::WindowRectInParent(m_buttons[i + 1].button);
        // Works for either order of the pair: a button at 100 to 180 followed by one at 10 to 92
        // gives a gap of 8. Overlapping buttons count as 0.
        m_gaps.push_back(std::max(0L, a.left >= b.right ? a.left - b.right : b.left - a.right));
    }
}

// Takes the widest of the captions, so the button need not change size when its text does. No ids
// or no device context gives 0, and the current width then stands.
int ButtonBar::MeasureWidth(HWND button, const std::vector<std::wstring>& ids) const
{
    KMETHOD_BEGIN(L"ButtonBar::MeasureWidth")
    KWindowDC dc(button);
    if (!dc.get())
        return 0;
    KSelectObject font(dc.get(), reinterpret_cast<HGDIOBJ>(::SendMessageW(button, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const std::wstring& id : ids)
    {
        const std::wstring text = m_texts ? m_texts(id) : id;
        // DT_CALCRECT draws nothing and fits the rectangle to the text; the generous 1600 keeps
        // ordinary captions from wrapping.
        RECT rc{0, 0, 1600, 1200};
        ::DrawTextW(dc.get(), text.c_str(), int(text.size()), &rc, DT_CALCRECT | DT_WORDBREAK);
        widest = std::max(widest, int(rc.right - rc.left));
    }
    return widest;
    KMETHOD_END
}

void ButtonBar::Layout(bool rightToLeft)
{
    KMETHOD_BEGIN(L"ButtonBar::Layout")
    if (m_buttons.empty())
        return;
    // The outer edge of the first button stays where it is.
    const RECT first = CKWindowServices::WindowRectInParent(m_buttons.front().button);
    int edge = rightToLeft ? first.left : first.right;
    for (size_t i = 0; i < m_buttons.size(); ++i)
    {
        const Entry& entry = m_buttons[i];
        const RECT rc = CKWindowServices::WindowRectInParent(entry.button);
        // A button never becomes narrower than it is, so a layout with shorter texts keeps the
        // earlier width.
        const int width =
            std::max(int(rc.right - rc.left), MeasureWidth(entry.button, entry.ids) + 2 * InnerMargin);
        // With the edge at 400, a width of 100 and a gap of 6, the button starts at 300 and the
        // next one ends at 294. Right to left, the same steps run with the signs turned.
        const int left = rightToLeft ? edge : edge - width;
        Place(entry.button, left, rc.top, width, rc.bottom - rc.top);
        // There is one gap fewer than there are buttons, so the last one uses the trailing gap
        // before the attached windows.
        const int gap = i < m_gaps.size() ? m_gaps[i] : TrailingGap;
        edge = rightToLeft ? left + width + gap : left - gap;
    }
    // The attached windows end where the row begins.
    for (HWND wnd : m_attached)
    {
        const RECT rc = CKWindowServices::WindowRectInParent(wnd);
        // The side away from the buttons stays put and only the near side moves; the width stops
        // at 0 when the row has taken all the space.
        if (rightToLeft)
            Place(wnd, edge, rc.top, std::max(0, int(rc.right - edge)), rc.bottom - rc.top);
        else
            Place(wnd, rc.left, rc.top, std::max(0, int(edge - rc.left)), rc.bottom - rc.top);
    }
    KMETHOD_END
}
