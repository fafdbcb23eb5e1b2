#pragma once
#include "KGdiHandle.h"
#include "KSubclassWnd.h"
#include <functional>
#include <string>
#include <vector>
#include <windows.h>

class CKImage;

// A tooltip the toolkit draws itself: background colour, an icon beside a bold title and a
// word-wrapped text. Right-to-left puts the icon on the right and aligns the texts right.
class CKCustomDrawToolTip : public CKSubclassWnd
{
public:
    struct Tool
    {
        HWND window = nullptr;
        std::wstring title;
        std::wstring text;
        const CKImage* icon = nullptr;
    };

    ~CKCustomDrawToolTip() override;

    // The tooltip of owner. Its window (a top-level window, which takes the platform a while to
    // make) is made with the first tool, and configure is then given it for settings of its own.
    void Create(HWND owner, int maxWidth = 300, DWORD extraStyle = 0,
                std::function<void(HWND)> configure = nullptr);
    void AddTool(HWND window, const std::wstring& title, const std::wstring& text,
                 const CKImage* icon = nullptr);
    void UpdateTool(HWND window, const std::wstring& title, const std::wstring& text, const CKImage* icon);
    void SetColors(COLORREF background, COLORREF title, COLORREF text);
    void SetFonts(HFONT title, HFONT text);
    void SetRightToLeft(bool on) { m_rtl = on; }
    void Activate(bool on);

    // The size the tip needs for a tool; the layout Draw uses.
    SIZE Measure(HDC dc, const Tool& tool) const;
    void Draw(HDC dc, const RECT& rect, const Tool& tool) const;
    const Tool* CurrentTool() const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

private:
    struct Layout
    {
        int iconWidth = 0, iconHeight = 0;
        RECT title{}, text{};
        SIZE size{};
    };
    Layout Arrange(HDC dc, const Tool& tool) const;
    void MakeWindow();

    KWindowHandle m_window;
    std::vector<Tool> m_tools;
    COLORREF m_background = 0xE1FFFF;
    COLORREF m_titleColor = 0;
    COLORREF m_textColor = 0;
    HFONT m_titleFont = nullptr;
    HFONT m_textFont = nullptr;
    int m_maxWidth = 300;
    bool m_rtl = false;
    HWND m_owner = nullptr;
    DWORD m_extraStyle = 0;
    bool m_active = true;
    std::function<void(HWND)> m_configure;
};
