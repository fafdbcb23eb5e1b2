/*
 * Tests the skinned controls against real child windows, mostly by painting them into a memory
 * canvas and reading single pixels back. A small host window supplies the parent; a test adds a
 * standard control, lets a skin class take it over, sends it ordinary window messages and then
 * compares state or colours. Pictures are built in memory with solid colours, so an expected pixel
 * is simply the colour that was put in. Two further tests cover fonts loaded from resources and
 * the completeness of the demo skin on disk.
 */
#include "KDialogAppeareaceDef.h"
#include "KFont.h"
#include "KGuiTestUtil.h"
#include "KImage.h"
#include "KListBox.h"
#include "KProgressBar.h"
#include "KTestSupport.h"
#include "KTransparentButton.h"
#include "KWindowServices.h"
#include <algorithm>
#include <commctrl.h>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
std::shared_ptr<CKImage> Solid(int w, int h, uint32_t argb)
{
    auto image = std::make_shared<CKImage>();
    image->Create(w, h);
    for (int i = 0; i < w * h; ++i)
        std::memcpy(image->GetBits() + i * 4, &argb, 4);
    // A colour that is not fully opaque is declared as already multiplied by its alpha; for an
    // opaque one the two forms are equal.
    image->SetPremultiplied((argb >> 24) != 0xFF);
    return image;
}

// A shown top-level window at a known place with the controls of a test.
struct Host
{
    KWindowHandle wnd;
    Host()
    {
        // Registers the progress bar class; without it the PROGRESS_CLASSW windows below could not
        // be created.
        INITCOMMONCONTROLSEX init{sizeof(init), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&init);
        // A borderless popup at 0,0, so client and screen coordinates agree. SS_NOTIFY matters for
        // hit testing: a static control without it reports itself as transparent, and
        // WindowFromPoint would look past the host.
        wnd.reset(::CreateWindowExW(0, L"STATIC", L"host",
                                    WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | SS_NOTIFY, 0, 0, 300, 200,
                                    nullptr, nullptr, nullptr, nullptr));
    }
    // The rectangle is given by its edges in the host's client area and turned into a size: {10,
    // 10, 90, 40} makes a control of 80 by 30.
    HWND Add(const wchar_t* cls, DWORD style, int id, RECT rc, DWORD exStyle = 0)
    {
        return ::CreateWindowExW(exStyle, cls, L"", WS_CHILD | WS_VISIBLE | style, rc.left, rc.top,
                                 rc.right - rc.left, rc.bottom - rc.top, wnd.get(),
                                 reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
    }
};
} // namespace

TEST(KTransparentButton, StateOrder)
{
    using B = CKTransparentButton;
    // The flags are positional: checked, pressed, disabled, hot, a fifth that must be set for hot
    // to count, default, focused and the "rd" one. The "hot" row leaves the fifth out and still
    // expects the hot state, so its initial value has to be true. Together the rows fix the
    // precedence: pressed, then disabled, then hot, then default and focused.
    struct Case
    {
        const char* name;
        B::Flags flags;
        int state;
    } cases[] = {
        {"normal", {}, B::StateNormal},
        {"pressed", {false, true}, B::StatePressed},
        {"checked push button", {true}, B::StatePressed},
        {"pressed beats disabled", {false, true, true}, B::StatePressed},
        {"disabled beats hot", {false, false, true, true}, B::StateDisabled},
        {"hot", {false, false, false, true}, B::StateHot},
        {"hot without hover", {false, false, false, true, false}, B::StateNormal},
        {"hot default with rd", {false, false, false, true, true, true, false, true}, B::StateHotDefault},
        {"hot default without rd", {false, false, false, true, true, true, false, false}, B::StateHot},
        {"default", {false, false, false, false, true, true}, B::StateDefault},
        {"focused default", {false, false, false, false, true, true, true}, B::StateFocusedDefault},
        {"focused", {false, false, false, false, true, false, true}, B::StateFocused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(B::ChooseState(c.flags), c.state) << c.name;
}

TEST(KTransparentButton, MissingStatePicturesFallBackToNormal)
{
    Host host;
    HWND wnd = host.Add(L"BUTTON", BS_DEFPUSHBUTTON, 1, {10, 10, 90, 40});
    CKTransparentButton button;
    button.SubclassWindow(wnd);
    // The low four style bits hold the button type, and taking the window over replaces them with
    // BS_OWNERDRAW. Being the default can no longer be read from the style, so the class has to
    // remember it.
    EXPECT_TRUE(button.IsDefault());
    EXPECT_EQ(::GetWindowLongPtrW(wnd, GWL_STYLE) & 0xF, BS_OWNERDRAW);
    auto normal = Solid(80, 30, 0xFF112233), hot = Solid(80, 30, 0xFF445566);
    button.SetImage(0, CKTransparentButton::StateNormal, normal.get());
    // No "r", no "rd": a hot default button draws state 2, which falls back to the normal picture.
    ::SendMessageW(wnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    // The message is sent straight to the window, so the hot state does not depend on where the
    // real pointer is.
    ASSERT_TRUE(button.IsHot());
    EXPECT_EQ(button.GetDrawState(), CKTransparentButton::StateHot);
    EXPECT_EQ(button.GetImgRef(button.GetDrawState()), normal.get());
    button.SetImage(0, CKTransparentButton::StateHot, hot.get());
    // The state is the same as before; only the lookup changes once a hot picture exists.
    EXPECT_EQ(button.GetImgRef(button.GetDrawState()), hot.get());
    // The dialog manager takes the default away through the set-style message.
    ::SendMessageW(wnd, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    EXPECT_FALSE(button.IsDefault());
    ::SendMessageW(wnd, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(button.IsHot());
    // Drawn into a memory context: the normal picture over the whole rectangle.
    ktest::PixelCanvas canvas(80, 30);
    // By now the button is neither hot nor default, so the normal picture is due.
    button.Draw(canvas.dc(), RECT{0, 0, 80, 30});
    EXPECT_EQ(canvas.rgb(40, 15), 0x112233u);
}

TEST(KTransparentButton, ARoundButtonLetsClicksThroughItsTransparentCorners)
{
    Host host;
    HWND wnd = host.Add(L"BUTTON", BS_PUSHBUTTON, 7, {20, 20, 60, 60});
    CKTransparentButton button;
    button.SubclassWindow(wnd);
    auto round = std::make_shared<CKImage>();
    round->Create(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
        {
            // An opaque disc of radius 18 around 20,20, with zero pixels outside. Point 1,1 gives
            // 361 + 361 = 722, which is not below 324, so it is transparent; the middle gives 0
            // and is opaque.
            const int dx = x - 20, dy = y - 20;
            const uint32_t v = dx * dx + dy * dy < 18 * 18 ? 0xFF3060A0u : 0u;
            std::memcpy(round->GetBits() + (y * 40 + x) * 4, &v, 4);
        }
    round->SetPremultiplied(true);
    button.SetImage(0, 0, round.get());
    // In host coordinates, with the button at 20,20: these are the picture's points 1,1 and 20,20.
    POINT corner{21, 21}, centre{40, 40};
    ::ClientToScreen(host.wnd.get(), &corner);
    ::ClientToScreen(host.wnd.get(), &centre);
    // HTTRANSPARENT makes the platform go on to the windows below that belong to the same thread.
    EXPECT_EQ(::SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTTRANSPARENT);
    EXPECT_EQ(::SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y)), HTCLIENT);
    // The platform routes a click at the corner to the window below. The host stands on top: other
    // suites' windows share the display.
    ::SetWindowPos(host.wnd.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(::WindowFromPoint(corner), host.wnd.get());
    EXPECT_EQ(::WindowFromPoint(centre), wnd);
}

namespace
{
// The pixels of a button drawn into a white canvas.
std::vector<uint32_t> Drawn(CKTransparentButton& button)
{
    ktest::PixelCanvas canvas(100, 30, 0xFFFFFFFF);
    // GDI may hold drawing calls back in a batch, so the flush has to come before the pixels are
    // read.
    button.Draw(canvas.dc(), RECT{0, 0, 100, 30});
    ::GdiFlush();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            pixels.push_back(canvas.rgb(x, y));
    return pixels;
}
} // namespace

// The button keeps its text and font instead of asking its window on every repaint: whichever way
// they change after it took the window over, it draws as a button made with them from the start.
TEST(KTransparentButton, TextAndFontSetLaterAreDrawn)
{
    Host host;
    KFontHandle small(
        ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma"));
    // Size and weight both differ from the small font, so a button that kept its old font cannot
    // match the wanted pixels.
    KFontHandle large(::CreateFontW(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma"));
    // Text and font are set before the class takes the window over, so a button from here starts
    // out with both. The windows share one rectangle, which does not matter because Drawn paints
    // into a separate canvas.
    auto make = [&](const wchar_t* text, HFONT font, int id) {
        HWND wnd = host.Add(L"BUTTON", BS_PUSHBUTTON, id, {0, 0, 100, 30});
        ::SetWindowTextW(wnd, text);
        ::SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        auto button = std::make_unique<CKTransparentButton>();
        button->SubclassWindow(wnd);
        return button;
    };
    auto expected = make(L"Cancel", large.get(), 10);
    const std::vector<uint32_t> wanted = Drawn(*expected);
    struct Case
    {
        const char* how;
        std::function<void(HWND)> change;
    };
    const Case cases[] = {
        {"SetWindowTextW", [](HWND wnd) { ::SetWindowTextW(wnd, L"Cancel"); }},
        {"SetWindowTextA", [](HWND wnd) { ::SetWindowTextA(wnd, "Cancel"); }},
        {"SetDlgItemTextW",
         [&](HWND wnd) { ::SetDlgItemTextW(host.wnd.get(), ::GetDlgCtrlID(wnd), L"Cancel"); }},
        {"WM_SETTEXT", [](HWND wnd) { ::SendMessageW(wnd, WM_SETTEXT, 0, LPARAM(L"Cancel")); }},
    };
    // Windows stay in the host after their button object is gone, and SetDlgItemTextW finds its
    // target by id, so ids must not repeat. The first case uses 21 and 22, the second 23 and 24,
    // clear of the 10 used above.
    int id = 20;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        auto button = make(L"Install", small.get(), ++id);
        ASSERT_NE(Drawn(*button), wanted); // the test can tell the two apart
        // The text changes by the route under test and the font by WM_SETFONT, both after the
        // takeover, so kept copies of either would show.
        c.change(button->GetHwnd());
        ::SendMessageW(button->GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(large.get()), FALSE);
        EXPECT_EQ(Drawn(*button), wanted);
        ::SetWindowTextW(button->GetHwnd(), nullptr);
        // A null text empties the caption: the button must then match one made with an empty
        // string.
        EXPECT_EQ(Drawn(*button), Drawn(*make(L"", large.get(), ++id)));
    }
}

TEST(KTransparentButton, CheckBoxesCycleAndRadioButtonsUncheckTheirGroup)
{
    Host host;
    HWND three = host.Add(L"BUTTON", BS_AUTO3STATE, 20, {0, 0, 100, 20});
    CKTransparentButton box;
    box.SubclassWindow(three);
    EXPECT_EQ(box.GetKind(), CKTransparentButton::ThreeStateCheckBox);
    // Pairs of check state and picture set, starting from an unchecked box: checked uses set 0,
    // indeterminate set 2 and unchecked set 1. The fourth click proves that the cycle closes.
    const int expected[][2] = {
        {BST_CHECKED, 0}, {BST_INDETERMINATE, 2}, {BST_UNCHECKED, 1}, {BST_CHECKED, 0}};
    for (const auto& step : expected)
    {
        ::SendMessageW(three, BM_CLICK, 0, 0);
        EXPECT_EQ(::SendMessageW(three, BM_GETCHECK, 0, 0), step[0]);
        EXPECT_EQ(box.GetImgSet(), step[1]); // the picture set follows the check state
    }

    // A group runs from a control with WS_GROUP up to the next one that has it, in creation order.
    // The first three radio buttons form one group and the fourth opens another.
    HWND radios[3] = {host.Add(L"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 30, {0, 30, 100, 50}),
                      host.Add(L"BUTTON", BS_AUTORADIOBUTTON, 31, {0, 50, 100, 70}),
                      host.Add(L"BUTTON", BS_AUTORADIOBUTTON, 32, {0, 70, 100, 90})};
    HWND outside = host.Add(L"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 33, {0, 90, 100, 110});
    CKTransparentButton buttons[4];
    HWND all[4] = {radios[0], radios[1], radios[2], outside};
    for (int i = 0; i < 4; ++i)
        buttons[i].SubclassWindow(all[i]);
    ::SendMessageW(radios[0], BM_CLICK, 0, 0);
    ::SendMessageW(outside, BM_CLICK, 0, 0);
    ::SendMessageW(radios[2], BM_CLICK, 0, 0);
    // The first and the outside button were checked before the third was clicked. That click must
    // clear the first, which shares its group, and leave the outside one alone.
    EXPECT_EQ(buttons[0].GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(buttons[2].GetCheck(), BST_CHECKED);
    EXPECT_EQ(buttons[3].GetCheck(), BST_CHECKED); // another group
}

TEST(KProgressBar, HalfOfAHundredPixelsFromEitherSide)
{
    auto full = Solid(24, 10, 0xFFFF0000), empty = Solid(24, 10, 0xFF0000FF);
    struct Case
    {
        DWORD exStyle;
        bool mirroredDc; // a mirrored window paints into a mirrored context
        bool fromRight;  // as seen on the screen
    };
    // The second and third rows must look the same on the screen. A mirrored context already puts
    // x = 0 at the right edge, so a bar that also turned itself round there would end up filled
    // from the left.
    const Case cases[] = {{0, false, false},
                          {WS_EX_RTLREADING, false, true},
                          // A right-to-left bar inside a mirrored view: still filled from the right.
                          {WS_EX_RTLREADING | WS_EX_LAYOUTRTL, true, true}};
    for (const Case& c : cases)
    {
        Host host;
        HWND wnd = host.Add(PROGRESS_CLASSW, 0, 40, {0, 0, 100, 10}, c.exStyle);
        ::SendMessageW(wnd, PBM_SETRANGE32, 0, 100);
        ::SendMessageW(wnd, PBM_SETPOS, 50, 0);
        CKProgressBar bar;
        bar.SubclassWindow(wnd);
        bar.SetImages(full.get(), empty.get());
        // Leaves the parent out of the painting, so the canvas gets the bar's own pixels.
        bar.SetPaintParentBackground(false);
        ktest::PixelCanvas canvas(100, 10);
        // Mirrors the coordinates used for drawing, while the canvas is still read from the left
        // as on the screen.
        if (c.mirroredDc)
            ::SetLayout(canvas.dc(), LAYOUT_RTL);
        bar.Paint(canvas.dc());
        int red = 0;
        for (int x = 0; x < 100; ++x)
            red += canvas.rgb(x, 5) == 0xFF0000u;
        const bool rtl = c.fromRight;
        EXPECT_EQ(red, 50) << c.exStyle;
        EXPECT_EQ(canvas.rgb(rtl ? 99 : 0, 5), 0xFF0000u) << c.exStyle;
        // The two pixels at the border fix the side as well as the length: from the left, 0 to 49
        // are red and 50 is blue; from the right, 50 to 99 are red and 49 is blue.
        EXPECT_EQ(canvas.rgb(rtl ? 49 : 50, 5), 0x0000FFu) << c.exStyle;
        EXPECT_EQ(canvas.rgb(rtl ? 50 : 49, 5), 0xFF0000u) << c.exStyle;
    }
    // The arguments are width, position, lower and upper end: 100 * 1 / 3 is 33.3, which gives 33.
    EXPECT_EQ(CKProgressBar::FullWidth(100, 1, 0, 3), 33); // rounded down
    // A position past the end is held at the full width.
    EXPECT_EQ(CKProgressBar::FullWidth(100, 150, 0, 100), 100);
    // An empty range gives no width at all and must not lead to a division by zero.
    EXPECT_EQ(CKProgressBar::FullWidth(100, 5, 5, 5), 0);
}

TEST(KProgressBar, ABarWithoutPicturesIsDrawnWithoutThem)
{
    Host host;
    HWND wnd = host.Add(PROGRESS_CLASSW, 0, 41, {0, 0, 50, 10});
    CKProgressBar bar;
    bar.SubclassWindow(wnd);
    ::SendMessageW(wnd, PBM_SETPOS, 30, 0);
    ktest::PixelCanvas canvas(50, 10, 0xFF00FF00);
    bar.SetPaintParentBackground(false);
    bar.Paint(canvas.dc());
    // Pixel 5 lies in the part that would be filled, yet the canvas keeps its green.
    EXPECT_EQ(canvas.rgb(5, 5), 0x00FF00u);
    ::UpdateWindow(wnd); // the real paint path too
}

TEST(KFont, PrivateFontsFromResources)
{
    // This font is expected to load; an exception here would fail the test before the error cases
    // run.
    CKFont::LoadFontsFromExeResources({228});
    struct Case
    {
        int id;
        const wchar_t* size;
    } cases[] = {{229, L"0"}, {230, L"4"}}; // missing; bytes the platform refuses as a font
    for (const Case& c : cases)
    {
        // Both failures raise the same general description, so the resource id and the size in the
        // exception are what tell them apart: 0 bytes for the missing resource, 4 for the refused
        // one.
        CKException e = ktest::Raised([&] { CKFont::LoadFontsFromExeResources({c.id}); });
        EXPECT_NE(e.GetDescription().find(L"Undefined error."), std::wstring::npos);
        EXPECT_EQ(ktest::Info(e, L"fontresource#"), std::to_wstring(c.id));
        EXPECT_EQ(ktest::Info(e, L"nFontSize"), c.size);
    }
}

TEST(KDemoSkin, EveryPictureAndStringTheViewsUseIsThere)
{
    const std::wstring folder = KTEST_BUILT("media/demo");
    CKDialogAppeareaceDef appearance;
    appearance.SetLanguage(L"en-uk");
    CKDialogSkinXmlConfig& skin = appearance.GetSkin();
    skin.LoadFile(folder);
    // LoadSkin works on the document that LoadFile has filled, so the order of these two calls
    // matters.
    skin.LoadSkin(&skin.GetDocument());
    std::vector<std::wstring> pictures = {
        L"icon_exclamation", L"program_row",   L"program_row_sep",     L"program_row_sel_sep",
        L"middle_bg_sep",    L"progress_full", L"progress_empty",      L"selection_r",
        L"shadow",           L"popup_caption", L"middle_content_area", L"footer",
        L"btn_info_n",       L"btn_info_s",    L"btn_info_r",          L"middle_bg_csuite"};
    for (int i = 1; i <= 8; ++i)
        pictures.push_back(L"anim_wait_" + std::to_wstring(i));
    for (const std::wstring& name : pictures)
    {
        // A new image for each name, so a picture that fails to load cannot pass on the strength
        // of the one before it.
        CKImage image;
        image.Load(skin.GetFixedPicturePath(name));
        EXPECT_FALSE(image.IsEmpty()) << name;
    }
    // Combines the state suffixes with six kinds of control, so one missing state of one kind is
    // reported by its own name.
    for (const wchar_t* state : CKDialogSkinXmlConfig::StateSuffixes)
        for (const wchar_t* kind :
             {L"button_", L"check_on_", L"check_off_", L"check_ind_", L"radio_on_", L"radio_off_"})
            EXPECT_NE(skin.GetControlImage(std::wstring(kind) + state + L".png"), nullptr) << kind << state;
    EXPECT_EQ(appearance.GetCaptionButtons().size(), 5u);
    for (const auto& picture : appearance.GetFramePictures())
        EXPECT_TRUE(picture);
    for (const wchar_t* id :
         {L"ids-accept-eula", L"ids-app-name", L"ids-btn-back", L"ids-cancel", L"ids-capt-close",
          L"ids-def-error", L"ids-finishing-last-inst", L"ids-install", L"ids-next", L"ids-ok", L"ids-reboot",
          L"ids-yes-forward", L"ids-uninstalling-wont-remove", L"ids-target-drive-disk-space"})
        for (const wchar_t* language : {L"en-uk", L"de", L"ar"})
        {
            appearance.SetLanguage(language);
            // A missing string and an empty one fail alike, since the missing one is turned into
            // an empty text first.
            EXPECT_FALSE(skin.GetString(id).value_or(L"").empty()) << id << " " << language;
        }
    // Receives the value but is not compared: the test asks whether the name is known, not which
    // colour it has.
    COLORREF color;
    for (const wchar_t* id : {L"c-dyn-tooltip-bk", L"c-dyn-tooltip-caption", L"c-dyn-tooltip-title",
                              L"c-dyn-tooltip-text", L"c-status-warning", L"c-status-failed", L"c-white",
                              L"c-dyn-dimmed-title", L"c-dyn-installed-text"})
        EXPECT_TRUE(skin.GetColor(id, color)) << id;
    HFONT font;
    EXPECT_TRUE(skin.GetFont(L"f-dyn-tooltip-title", font));
    EXPECT_TRUE(skin.GetFont(L"f-dyn-tooltip-text", font));
    // The loop above ended with Arabic; the button text checked below is the English one.
    appearance.SetLanguage(L"en-uk");
    // Ties control number 1000 to the name "cmd1" within the form "main-dialog", so the text can
    // be asked for by number.
    CNameMap main(L"main-dialog", {{1000, L"cmd1"}});
    EXPECT_EQ(skin.LoadForm(&main)->backgroundKind, CKFormAppearance::BackgroundStretchedImage);
    EXPECT_EQ(skin.GetControlText(1000, main).value_or(L""), L"Next");
}

TEST(KListBox, RightAlignedItemsStandAtTheRightOnTheScreen)
{
    struct Case
    {
        DWORD exStyle;
        bool mirroredDc; // a mirrored control paints into a mirrored context
        bool atRight;    // where the text stands on the screen
    };
    // The extended style alone decides the side on the screen: WS_EX_RIGHT means right with or
    // without mirroring. In a mirrored context the drawing therefore has to ask for the opposite
    // alignment.
    const Case cases[] = {{0, false, false},
                          {WS_EX_RIGHT, false, true},
                          {WS_EX_RIGHT | WS_EX_LAYOUTRTL, true, true},
                          {WS_EX_LAYOUTRTL, true, false}};
    for (const Case& c : cases)
    {
        Host host;
        // LBS_HASSTRINGS makes an owner-drawn list keep the text itself; without it the list would
        // store just the pointer as item data.
        HWND list = host.Add(L"LISTBOX", LBS_HASSTRINGS | LBS_OWNERDRAWFIXED, 50, {0, 0, 200, 20}, c.exStyle);
        ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Item text"));
        // The object is not attached to the list; it is handed the window and a hand-filled draw
        // request instead of waiting for a real WM_DRAWITEM.
        CKListBox box;
        // Black text on the white canvas, so dark pixels can be taken for text below.
        box.m_textColor = 0;
        ktest::PixelCanvas canvas(200, 20, 0xFFFFFFFF);
        if (c.mirroredDc)
            ::SetLayout(canvas.dc(), LAYOUT_RTL);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.itemID = 0;
        item.itemAction = ODA_DRAWENTIRE;
        item.hwndItem = list;
        item.hDC = canvas.dc();
        item.rcItem = {0, 0, 200, 20};
        box.DrawItem(list, item, false);
        // The bounds start inverted. If no dark pixel is found, right stays at -1 and the
        // assertion below reports that nothing was drawn.
        int left = 200, right = -1;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 200; ++x)
                if ((canvas.rgb(x, y) & 0xFF) < 0x80)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << c.exStyle << ": the text was drawn";
        // Checks the inner edge of the text: right-aligned text must begin beyond the middle of
        // the 200 pixels, and left-aligned text must end before it.
        if (c.atRight)
            EXPECT_GT(left, 100) << c.exStyle;
        else
            EXPECT_LT(right, 100) << c.exStyle;
    }
}
