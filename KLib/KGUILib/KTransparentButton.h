#pragma once
#include "KBackBuffer.h"
#include "KImageAnimationSet.h"
#include "KImagePainter.h"
#include "KSubclassWnd.h"
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

class CKDialogSkinXmlConfig;
class CKImage;

// A skinned push button, check box or radio button: drawn from the skin's state pictures with
// per-pixel alpha over its parent's background, transparent to clicks where its picture is.
class CKTransparentButton : public CKSubclassWnd
{
public:
    enum Kind
    {
        PushButton,
        CheckBox,
        ThreeStateCheckBox,
        RadioButton
    };
    // Drawing states; the numbers are the picture order of a set.
    enum State
    {
        StateNormal = 0,
        StatePressed = 1,
        StateHot = 2,
        StateDisabled = 3,
        StateDefault = 4,
        StateFocused = 5,
        StateFocusedDefault = 6,
        StateHotDefault = 7,
        StateCount = 8
    };
    struct Flags
    {
        bool checkedPush = false; // a push button held in its checked state
        bool pressed = false;
        bool disabled = false;
        bool hot = false;
        bool hoverOn = true;
        bool isDefault = false;
        bool focused = false;
        bool hasHotDefaultPicture = false;
    };

    CKTransparentButton();
    ~CKTransparentButton() override;

    // The drawing state for the flags, in the toolkit's order of precedence.
    static int ChooseState(const Flags& flags);
    static Kind KindFromStyle(DWORD style);

    void SubclassWindow(HWND wnd) override;
    // The skin's control pictures of the button's kind.
    void LoadDefImages(const CKDialogSkinXmlConfig& skin);
    // A picture of a set (sets grow as needed); null clears it.
    void SetImage(int set, int state, const CKImage* image);
    void SetImgSet(int set);
    int GetImgSet() const { return m_set; }
    // The picture drawn for a state of the current set (state 0's when the state has none).
    const CKImage* GetImgRef(int state) const;

    int GetCheck() const { return m_check; }
    void SetCheck(int check);
    Kind GetKind() const { return m_kind; }
    bool IsDefault() const { return m_default; }
    bool IsHot() const { return m_hot; }
    bool IsPressed() const { return m_pressed; }
    void SetTextColors(const COLORREF colors[StateCount]);
    void SetTextColor(int state, COLORREF color) { m_textColors[state] = color; }
    void SetHoverOn(bool on) { m_hoverOn = on; }
    // The parent paints its children into its own back buffer: redraw through the parent.
    void SetDrawnByParent(bool on) { m_drawnByParent = on; }
    void SetCommandId(int id) { m_commandId = id; }
    // A check box whose text names it for screen readers only (its row shows the name elsewhere).
    void SetTextDrawn(bool on) { m_textDrawn = on; }

    int GetDrawState() const;
    // Draws the button (picture and text) into dc over rect; the background is the caller's.
    void Draw(HDC dc, const RECT& rect);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

    void OnPaint();
    bool OnEraseBkGnd(HDC dc);
    void OnMouseMove(POINT point);
    void OnMouseLeave();
    LRESULT OnNCHitTest(POINT screen);
    void RefreshBackBufferState();
    void LoadDefaults();
    void Click();

private:
    void Redraw();
    const CKImage* CurrentImage() const;
    void UncheckGroupSiblings();
    // Focused, the cue not hidden, and no picture of the skin shows the focus.
    bool NeedsFocusCue() const;
    void DrawFocusAround(HDC dc, const RECT& bounds, const std::wstring& text);

    Kind m_kind = PushButton;
    int m_check = 0;
    // The picture of a set's state; a skin picture is decoded when first drawn (most never are).
    struct Picture
    {
        const CKImage* image = nullptr;
        std::wstring skinFile; // still to be read from m_skin when not empty
    };
    const CKImage* PictureAt(size_t index) const;
    mutable std::vector<Picture> m_images; // groups of 8
    int m_set = 0;
    COLORREF m_textColors[StateCount];
    bool m_hot = false;
    bool m_focused = false;
    bool m_pressed = false;
    bool m_default = false;
    bool m_hoverOn = true;
    bool m_trackingLeave = false;
    bool m_drawnByParent = false;
    bool m_defaultsLoaded = false;
    bool m_textDrawn = true;
    std::wstring m_text; // the window's text and font, as last set
    HFONT m_font = nullptr;
    int m_commandId = 0;
    int m_lastState = -1;
    int m_fadeDuration = 0; // 0: no cross-fade between the normal and the hot picture
    const CKDialogSkinXmlConfig* m_skin = nullptr;
    CKImageAnimationSet m_hoverAnimation;
    CKImagePainter m_painter;
    CKBackBuffer m_backBuffer;
    // Each state's picture sliced to the button's size once, so that a repaint is one blend.
    struct Scaled
    {
        const CKImage* source = nullptr;
        std::unique_ptr<CKImage> image;
    };
    Scaled m_scaled[StateCount];
};
