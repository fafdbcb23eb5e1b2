#pragma once
#include <functional>
#include <string>
#include <vector>
#include <windows.h>

// The row of wizard buttons at the bottom of the main window. Each button is as wide as the widest
// text it can show, the template's gaps are kept, and the row grows from its first button's outer
// edge; attached windows (the status line) end where the row begins.
class ButtonBar
{
public:
    static const int InnerMargin = 10;
    static const int TrailingGap = 20;

    // Texts by skin id; the bar measures them, it does not set them.
    using TextSource = std::function<std::wstring(const std::wstring& id)>;

    void SetTextSource(TextSource source) { m_texts = std::move(source); }
    // Buttons in row order, from the outer edge inwards, each with the texts it can show. The gaps
    // between neighbours are taken from the buttons' current places.
    void SetButtons(const std::vector<std::pair<HWND, std::vector<std::wstring>>>& buttons);
    void Attach(HWND window) { m_attached.push_back(window); }
    // rightToLeft: the row runs from the left edge to the right (the window itself not mirrored).
    void Layout(bool rightToLeft);

    // The width a button needs for its widest text.
    int MeasureWidth(HWND button, const std::vector<std::wstring>& ids) const;

private:
    struct Entry
    {
        HWND button;
        std::vector<std::wstring> ids;
    };
    std::vector<Entry> m_buttons;
    std::vector<int> m_gaps; // between button i and i + 1
    std::vector<HWND> m_attached;
    TextSource m_texts;
};
