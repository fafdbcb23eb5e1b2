#pragma once
#include "KBlendedWindow.h"

// The soft shadow of a pop-up dialog: a blended window directly below it in the z-order that
// follows its moves, size and visibility.
class CKWndShadow
{
public:
    static const int FrameAroundMargin = 9;

    // painter draws the shadow picture into the shadow's rectangle; pictureSize is the size the
    // shadow takes when it is not drawn around the frame.
    void Attach(HWND dialog, CKBlendedWindow::Painter painter, SIZE pictureSize, bool frameAround = true);
    void Detach();
    HWND GetShadowHwnd() const { return m_window.GetHwnd(); }
    const CKBlendedWindow& GetWindow() const { return m_window; }
    // Places the shadow under the dialog (or hides it with the dialog).
    void PositionShading();
    // The dialog's moves, size changes and visibility; never stops the message chain.
    bool ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

private:
    HWND m_dialog = nullptr;
    CKBlendedWindow m_window;
    CKBlendedWindow::Painter m_painter;
    SIZE m_pictureSize{0, 0};
    bool m_frameAround = true;
    SIZE m_drawnSize{0, 0};
};
