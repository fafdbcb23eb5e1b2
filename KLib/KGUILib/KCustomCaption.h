#pragma once
#include "KGdiHandle.h"
#include <map>
#include <string>
#include <vector>
#include <windows.h>

// The skinned caption of a top-level window: it takes over the non-client area, draws the frame,
// caption, icon, title and picture buttons through its client, tracks the buttons' states and
// shows their tooltips.
class CKCustomCaption
{
public:
    enum Button
    {
        Close = 0,
        Maximize = 1,
        Minimize = 2,
        Help = 3,
        Restore = 5,
    };
    enum ButtonState
    {
        Normal = 0,
        Hot = 1,
        Pressed = 2,
    };

    class CClient
    {
    public:
        virtual void CC_DrawCaptionBackground(HDC dc, const RECT& caption, bool active) = 0;
        // edge: 0 left, 1 top, 2 right, 3 bottom
        virtual void CC_DrawFrameEdge(HDC dc, int edge, const RECT& rect, bool active) = 0;
        // state: ButtonState; active false draws the inactive ("u") look
        virtual void CC_DrawButton(HDC dc, int code, int state, bool active, const RECT& rect) = 0;
        virtual std::wstring CC_GetTooltipText(int code) = 0;
        virtual void CC_OnCaptionButton(int code, POINT point) = 0;
        virtual void CC_DrawText(HDC dc, const std::wstring& text, const RECT& rect, bool active) = 0;
        // The name a screen reader gives the button (its tooltip by default).
        virtual std::wstring CC_GetAccessibleName(int code) { return CC_GetTooltipText(code); }

    protected:
        ~CClient() = default;
    };

    CKCustomCaption();
    ~CKCustomCaption();
    CKCustomCaption(const CKCustomCaption&) = delete;
    CKCustomCaption& operator=(const CKCustomCaption&) = delete;

    // Geometry, set before Attach (the appearance fills them).
    void SetCaptionHeight(int height) { m_captionHeight = height; }
    int GetCaptionHeight() const { return m_captionHeight; }
    void SetFrameWidths(int side, int bottom)
    {
        m_frameSide = side;
        m_frameBottom = bottom;
    }
    int GetFrameSide() const { return m_frameSide; }
    int GetFrameBottom() const { return m_frameBottom; }
    void SetButtonSize(int code, SIZE size) { m_buttonSizes[code] = size; }
    void SetRightMargin(int pixels) { m_rightMargin = pixels; }
    void SetIconMargin(int pixels) { m_iconMargin = pixels; }
    void SetIconGap(int pixels) { m_iconGap = pixels; }
    void SetTitleMargin(int pixels) { m_titleMargin = pixels; }
    // True when the caption is no taller than the system's: the window keeps its size.
    bool KeepsSystemHeight() const;

    // Takes over the window's non-client area; the window grows by the extra caption height.
    void Attach(HWND hwnd, CClient* client);
    HWND GetWindow() const { return m_hwnd; }
    HWND GetTooltip() const { return m_tooltip.get(); }

    // The buttons the window's styles ask for, in order: close, maximise, minimise, help.
    const std::vector<int>& GetButtons() const { return m_buttons; }
    // A button's rectangle in window coordinates (empty when it has none).
    RECT GetButtonRect(int code) const;
    int GetButtonState(int code) const;
    // The window a screen reader finds for a button: a child over the button's place on the screen,
    // clipped away (the caption is not client area), whose text is the button's name (the platform's
    // standard accessible object reads it) and which presses the button on BM_CLICK. Null when the
    // button is not shown.
    HWND GetAccessibleButton(int code) const;
    // The caption rectangle in window coordinates.
    RECT GetCaptionRect() const;
    // A button under a screen point, or -1.
    int ButtonAt(POINT screen) const;

    // Non-client messages; true when handled (result in result).
    bool ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void Paint();
    // After the client's button texts or the window's size changed: tooltips and layout again.
    void Refresh();

private:
    void Layout();
    void ResetStates();
    void SetState(int code, int state);
    void UpdateTooltips();
    void CreateTooltip();
    int SystemCaptionHeight() const;
    void UpdateAccessibleButtons();
    static LRESULT CALLBACK AccessibleProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    HWND m_hwnd = nullptr;
    CClient* m_client = nullptr;
    KWindowHandle m_tooltip; // made by CreateTooltip on the first mouse move
    int m_captionHeight;
    int m_frameSide = 3;
    int m_frameBottom = 3;
    int m_rightMargin = 7;
    int m_iconMargin = 5;
    int m_iconGap = 5;
    int m_titleMargin = 8;
    bool m_active = true;
    bool m_tracking = false;
    int m_pressed = -1;
    std::vector<int> m_buttons;
    std::map<int, SIZE> m_buttonSizes;
    std::map<int, RECT> m_rects;
    std::map<int, int> m_states;
    std::map<int, HWND> m_accessible; // children of the window: they go with it
};
