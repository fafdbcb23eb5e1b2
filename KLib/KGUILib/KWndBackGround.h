#pragma once
#include "KGdiHandle.h"
#include <cstdint>
#include <map>
#include <set>
#include <windows.h>

// The background of a skinned window and the answers to its controls' colour messages. Picture
// and client-painted backgrounds are rendered once per window size into a brush.
class CKWndBackGround
{
public:
    enum Mode
    {
        ModeColor = 0,
        ModeTiled = 1,
        ModeStretched = 2,
        ModeClientPainted = 3,
    };

    class CClient
    {
    public:
        // Paints the whole background of the window (mode 3) into dc at the client size.
        virtual void WBG_Paint(HDC dc, const RECT& client) = 0;

    protected:
        ~CClient() = default;
    };

    void Attach(HWND hwnd, CClient* client = nullptr);
    HWND GetWindow() const { return m_hwnd; }

    void SetMode(int mode);
    int GetMode() const { return m_mode; }
    void SetColor(COLORREF color);
    COLORREF GetColor() const { return m_color; }
    // A picture owned by the caller, alive as long as this object uses it.
    // topDownPixels: the picture's own 32-bit rows, top-down, when the caller knows them (its DIB
    // section's bits); read in place instead of copied out.
    void SetPicture(HBITMAP picture, const uint32_t* topDownPixels = nullptr);

    // Text colours of the control colour messages, the first found wins: window, id, message.
    void SetDefaultTextColor(COLORREF color) { m_defaultText = color; }
    void SetTextColorForWindow(HWND control, COLORREF color) { m_byWindow[control] = color; }
    void SetTextColorForId(int id, COLORREF color) { m_byId[id] = color; }
    void SetTextColorForMessage(UINT message, COLORREF color) { m_byMessage[message] = color; }
    void SetNoBackground(HWND control) { m_noBkWindows.insert(control); }
    void SetNoBackgroundId(int id) { m_noBkIds.insert(id); }

    // The brush of the window's background at its current size; made again when the size changed.
    HBRUSH GetBrush();
    // The text colour a control gets.
    COLORREF TextColorFor(HWND control, UINT message) const;
    // The answer to a colour message: sets the text colour, the mode and the brush origin.
    HBRUSH OnCtlColor(UINT message, HDC dc, HWND control);
    void Erase(HDC dc);
    // Erase, size and colour messages; true when handled.
    bool ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Number of times the brush was rendered (the cache's effect is visible to tests).
    int GetRenderCount() const { return m_renders; }

private:
    void Invalidate();

    HWND m_hwnd = nullptr;
    CClient* m_client = nullptr;
    int m_mode = ModeColor;
    COLORREF m_color = RGB(0xE9, 0xE8, 0xEC);
    HBITMAP m_picture = nullptr;
    const uint32_t* m_pixels = nullptr;
    KBrushHandle m_brush;
    KBitmapHandle m_rendered;
    SIZE m_brushSize{-1, -1};
    int m_renders = 0;
    COLORREF m_defaultText = GetSysColor(COLOR_WINDOWTEXT);
    std::map<HWND, COLORREF> m_byWindow;
    std::map<int, COLORREF> m_byId;
    std::map<UINT, COLORREF> m_byMessage;
    std::set<HWND> m_noBkWindows;
    std::set<int> m_noBkIds;
};
