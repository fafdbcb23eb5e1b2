#pragma once
#include "KBackBuffer.h"
#include "KGdiHandle.h"
#include "KImage.h"
#include "KImageAnimationSet.h"
#include "KSubclassWnd.h"
#include <memory>
#include <string>
#include <windows.h>

// A static control that shows a picture (painter mode and slice fraction, optional background fill),
// an embedded picture scaled to its width, or the current frame of an animation, plus an optional text.
class CKTransparentFrame : public CKSubclassWnd
{
public:
    CKTransparentFrame();

    void LoadImage(const std::wstring& path);
    void LoadImage(std::shared_ptr<const CKImage> image);
    // A picture scaled to the control's width with its aspect ratio.
    void SetEmbeddedImage(std::shared_ptr<const CKImage> image);
    void ClearImage();
    const CKImage* GetImg() const;
    // The frame does not own the set; its timer drives it.
    void SetAnimation(CKImageAnimationSet* animation, const std::wstring& name);
    void SetMode(int mode, double fraction)
    {
        m_mode = mode;
        m_fraction = fraction;
    }
    void SetFill(COLORREF color);
    void SetText(const std::wstring& text, HFONT font, COLORREF color, const RECT& margins);

    void Draw(HDC dc, const RECT& rect);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void OnPaint();
    void OnTimer(UINT_PTR id);

private:
    std::shared_ptr<const CKImage> m_image;
    std::shared_ptr<const CKImage> m_embedded;
    CKImageAnimationSet* m_animation = nullptr;
    std::wstring m_animationName;
    int m_mode = 4;
    double m_fraction = 0.25;
    KBrushHandle m_fill;
    std::wstring m_text;
    HFONT m_font = nullptr;
    COLORREF m_textColor = 0x333333;
    RECT m_margins{0, 0, 0, 0};
    CKBackBuffer m_backBuffer;
};
