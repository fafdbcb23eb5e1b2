/*
 * Draws a static control in layers: the fill, then one picture, then the text. The picture and
 * text setters store what to show and invalidate the window once one is attached, without asking
 * for an erase. WM_PAINT goes through the back buffer and WM_PRINTCLIENT directly into the given
 * context, and both end in Draw. An attached animation takes the place of the loaded picture, and
 * its timer message steps it and triggers the next paint.
 */
#include "KTransparentFrame.h"
#include "KImagePainter.h"
#include "KMethodGuard.h"
#include "KStaticTextCtrl.h"
#include "KWindowServices.h"

CKTransparentFrame::CKTransparentFrame() = default;

void CKTransparentFrame::LoadImage(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKTransparentFrame::LoadImage")
    auto image = std::make_shared<CKImage>();
    image->Load(path);
    // Only this path premultiplies; the overload called next stores a shared picture just as it is
    // given.
    image->Premultiply();
    LoadImage(std::shared_ptr<const CKImage>(std::move(image)));
    KMETHOD_END
}

void CKTransparentFrame::LoadImage(std::shared_ptr<const CKImage> image)
{
    m_image = std::move(image);
    if (GetHwnd())
        ::InvalidateRect(GetHwnd(), nullptr, FALSE);
}

void CKTransparentFrame::SetEmbeddedImage(std::shared_ptr<const CKImage> image)
{
    m_embedded = std::move(image);
    if (GetHwnd())
        ::InvalidateRect(GetHwnd(), nullptr, FALSE);
}

void CKTransparentFrame::ClearImage()
{
    m_image.reset();
    m_embedded.reset();
    if (GetHwnd())
        ::InvalidateRect(GetHwnd(), nullptr, FALSE);
}

// While an animation is attached its frame wins over m_image, even when the set returns null; Draw
// then falls back to the embedded picture.
const CKImage* CKTransparentFrame::GetImg() const
{
    if (m_animation)
        return m_animation->GetImage(m_animationName);
    return m_image.get();
}

void CKTransparentFrame::SetAnimation(CKImageAnimationSet* animation, const std::wstring& name)
{
    // Only the pointer is kept, so the set has to outlive its use here. It is given the window
    // handle of this moment, so subclass the control before calling.
    m_animation = animation;
    m_animationName = name;
    if (m_animation)
        m_animation->SetOwner(GetHwnd());
}

void CKTransparentFrame::SetFill(COLORREF color)
{
    KMETHOD_BEGIN(L"CKTransparentFrame::SetFill")
    m_fill.reset(::CreateSolidBrush(color));
    KMETHOD_END
}

void CKTransparentFrame::SetText(const std::wstring& text, HFONT font, COLORREF color, const RECT& margins)
{
    m_text = text;
    // The handle is kept, not duplicated: the font must exist for as long as the text is drawn.
    m_font = font;
    m_textColor = color;
    m_margins = margins;
    if (GetHwnd())
        ::InvalidateRect(GetHwnd(), nullptr, FALSE);
}

void CKTransparentFrame::Draw(HDC dc, const RECT& rect)
{
    KMETHOD_BEGIN(L"CKTransparentFrame::Draw")
    if (m_fill)
        ::FillRect(dc, &rect, m_fill.get());
    if (const CKImage* image = GetImg())
        CKImagePainter::PaintImage(dc, rect, *image, m_mode, m_fraction);
    else if (m_embedded && m_embedded->GetWidth() > 0)
    {
        const int w = rect.right - rect.left;
        // The height follows from the width alone: a 200 x 100 picture in a control 300 wide is
        // drawn 150 high, whatever the control's height. The product is taken in 64 bits so that
        // it cannot overflow before the division.
        const int h = int(int64_t(w) * m_embedded->GetHeight() / m_embedded->GetWidth());
        m_embedded->Draw(dc, RECT{rect.left, rect.top, rect.left + w, rect.top + h},
                         RECT{0, 0, m_embedded->GetWidth(), m_embedded->GetHeight()});
    }
    if (!m_text.empty())
    {
        RECT rc = {rect.left + m_margins.left, rect.top + m_margins.top, rect.right - m_margins.right,
                   rect.bottom - m_margins.bottom};
        KSelectObject font(dc, m_font);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, m_textColor);
        // Without a window Draw still works and formats the text as for style 0.
        const DWORD style = GetHwnd() ? DWORD(::GetWindowLongPtrW(GetHwnd(), GWL_STYLE)) : 0;
        const DWORD exStyle = GetHwnd() ? DWORD(::GetWindowLongPtrW(GetHwnd(), GWL_EXSTYLE)) : 0;
        ::DrawTextW(dc, m_text.c_str(), -1, &rc, CKStaticTextCtrl::FormatFromStyle(style, exStyle));
    }
    KMETHOD_END
}

void CKTransparentFrame::OnPaint()
{
    KMETHOD_BEGIN(L"CKTransparentFrame::OnPaint")
    m_backBuffer.PaintWindow(GetHwnd(), [this](HDC dc, const RECT& rc) { Draw(dc, rc); });
    KMETHOD_END
}

void CKTransparentFrame::OnTimer(UINT_PTR id)
{
    KMETHOD_BEGIN(L"CKTransparentFrame::OnTimer")
    if (id == CKImageAnimationSet::TimerId && m_animation)
    {
        m_animation->Step();
        ::InvalidateRect(GetHwnd(), nullptr, FALSE);
    }
    KMETHOD_END
}

LRESULT CKTransparentFrame::WindowProc(UINT message, WPARAM wParam, LPARAM, bool& handled)
{
    switch (message)
    {
    case WM_PAINT:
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
    // Claiming the erase keeps Windows from filling in the class brush before each frame, which
    // would flicker.
    case WM_ERASEBKGND:
        handled = true;
        return 1;
    case WM_TIMER:
        // Timers with other ids leave handled as it came in.
        if (wParam == CKImageAnimationSet::TimerId)
        {
            OnTimer(wParam);
            handled = true;
        }
        return 0;
    }
    return 0;
}
