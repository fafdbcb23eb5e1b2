#pragma once
#include "KBackBuffer.h"
#include "KSubclassWnd.h"
#include <windows.h>

class CKDialogSkinXmlConfig;
class CKImage;

// A progress bar drawn from a "full" and an "empty" picture; fills from the right for controls with
// the right-to-left reading style.
class CKProgressBar : public CKSubclassWnd
{
public:
    // "Prog_bar_full.png" / "Prog_bar_empty.png" of the control pictures, else the shared pictures.
    void LoadImages(const CKDialogSkinXmlConfig& skin, const CKImage* sharedFull, const CKImage* sharedEmpty);
    void SetImages(const CKImage* full, const CKImage* empty);
    void SetEndCaps(bool on) { m_endCaps = on; }
    void SetPaintParentBackground(bool on) { m_paintBackground = on; }

    // Draws the whole bar for the control's range, position and style into dc.
    void Paint(HDC dc);
    // The width of the full part for a bar of width pixels.
    static int FullWidth(int width, int position, int low, int high);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void OnPaint();

private:
    const CKImage* m_full = nullptr;
    const CKImage* m_empty = nullptr;
    bool m_endCaps = true;
    bool m_paintBackground = true;
    CKBackBuffer m_backBuffer;
};
