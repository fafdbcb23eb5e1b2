/*
 * Exercises owner-drawn controls without waiting for the system to paint them. The list box
 * receives a hand-made WM_DRAWITEM reflected from its parent, and the tooltip is measured and
 * drawn by direct calls. Both draw into a PixelCanvas, where strong colours tell which setting
 * produced a pixel.
 */
#include "KCustomDrawToolTip.h"
#include "KGuiTestUtil.h"
#include "KImage.h"
#include "KListBox.h"
#include <commctrl.h>
#include <cstring>
#include <gtest/gtest.h>

namespace
{
KWindowHandle Popup()
{
    return KWindowHandle(::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | SS_NOTIFY, 0, 0, 300,
                                           200, nullptr, nullptr, nullptr, nullptr));
}
} // namespace

TEST(KListBox, ItemsAreFilledWithTheListColourAndTheSelection)
{
    KWindowHandle host = Popup();
    // The list has to be owner-drawn, and its id 1002 returns below as the CtlID and the message's
    // WPARAM.
    HWND list =
        ::CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 0,
                          0, 200, 100, host.get(), reinterpret_cast<HMENU>(1002), nullptr, nullptr);
    ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Deutsch"));
    CKListBox skinned;
    skinned.SubclassWindow(list);
    KBrushHandle listBrush(::CreateSolidBrush(RGB(0, 0, 255)));
    // Only the raw handle is passed on; listBrush keeps ownership and must live until the drawing
    // is done.
    skinned.m_listBrush = listBrush.get();
    skinned.m_itemBkColor = RGB(0, 255, 0);
    skinned.m_selTextColor = RGB(255, 0, 0);
    ktest::PixelCanvas canvas(100, 20, 0xFF000000);
    for (bool selected : {false, true})
    {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = 1002;
        item.itemID = 0;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = selected ? ODS_SELECTED : 0;
        item.hwndItem = list;
        item.hDC = canvas.dc();
        item.rcItem = RECT{0, 0, 100, 20};
        LRESULT result = 0;
        ASSERT_TRUE(CKSubclassWnd::ReflectToControl(host.get(), WM_DRAWITEM, 1002,
                                                    reinterpret_cast<LPARAM>(&item), result));
        EXPECT_EQ(canvas.rgb(0, 0), 0u); // one pixel in: untouched
        EXPECT_EQ(canvas.rgb(99, 10), 0u);
        // Column 98 is the last one inside the one-pixel margin of a 100-pixel item.
        EXPECT_EQ(canvas.rgb(98, 10), selected ? 0x00FF00u : 0x0000FFu); // selection or list colour
        // Smoothed glyph edges are blended colours, so a single pure red pixel is taken as proof
        // of the text colour.
        bool red = false;
        for (int x = 0; x < 60; ++x)
            for (int y = 0; y < 20; ++y)
                red |= canvas.rgb(x, y) == 0xFF0000u;
        EXPECT_EQ(red, selected); // the selected text colour only on the selected item
    }
}

TEST(KCustomDrawToolTip, TheTipTakesTheSizeOfItsOwnLayout)
{
    KWindowHandle host = Popup();
    HWND tool = ::CreateWindowExW(0, L"STATIC", L"tool", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 10, 10, 50, 20,
                                  host.get(), nullptr, nullptr, nullptr);
    // The tip gets a plain pointer to the icon; declared first, the icon is destroyed after the
    // tip.
    auto icon = std::make_unique<CKImage>();
    icon->Create(24, 24);
    CKCustomDrawToolTip tip;
    tip.Create(host.get(), 250);
    tip.AddTool(tool, L"Photo Studio", L"Edits photos.", icon.get()); // short enough not to wrap
    // The tool is current right after it was added, with no mouse hovering over it.
    const CKCustomDrawToolTip::Tool* current = tip.CurrentTool();
    ASSERT_NE(current, nullptr);
    KWindowDC dc(tip.GetHwnd());
    const SIZE withIcon = tip.Measure(dc.get(), *current);
    // A copy without the icon keeps the same texts, so any difference in size comes from the icon
    // alone: 24 + 3 = 27 pixels in width.
    CKCustomDrawToolTip::Tool plain = *current;
    plain.icon = nullptr;
    const SIZE without = tip.Measure(dc.get(), plain);
    EXPECT_EQ(withIcon.cx, without.cx + 24 + 3); // the texts start 3 pixels beside the icon
    EXPECT_GE(withIcon.cy, 24 + 10);
    ::SetWindowPos(tip.GetHwnd(), nullptr, 0, 0, 5, 5, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    RECT rc;
    ::GetWindowRect(tip.GetHwnd(), &rc);
    // The call above asked for 5 x 5, yet the window ends up with the measured size.
    EXPECT_EQ(rc.right - rc.left, withIcon.cx);
    EXPECT_EQ(rc.bottom - rc.top, withIcon.cy);
    // Drawn: the background colour around the texts.
    tip.SetColors(RGB(1, 2, 3), RGB(200, 0, 0), RGB(0, 0, 0));
    ktest::PixelCanvas canvas(withIcon.cx, withIcon.cy, 0xFFFFFFFF);
    tip.Draw(canvas.dc(), RECT{0, 0, withIcon.cx, withIcon.cy}, *current);
    // The canvas began white, so this far corner shows that the background covers the whole
    // rectangle.
    EXPECT_EQ(canvas.rgb(withIcon.cx - 1, withIcon.cy - 1), 0x010203u);
}
