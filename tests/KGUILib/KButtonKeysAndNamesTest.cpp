#include "KDialog.h"
#include "KGuiTestUtil.h"
#include "KImage.h"
#include "KTransparentButton.h"
#include <cstring>
#include "KTestAccessible.h"
#include <gtest/gtest.h>
#include <memory>
#include <oleacc.h>
#include <vector>

namespace
{
// The ids must stay consecutive and in this order: the fixture attaches button i to IdNext + i,
// and Button() turns an id back into an index by subtraction.
enum
{
    IdNext = 351,
    IdCancel = 352,
    IdTick = 353,
    IdRadio = 354
};

INT_PTR CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (message == WM_INITDIALOG)
    {
        // The address of the test's vector travels as the creation parameter and is kept in the
        // dialog's own user slot, so no global is needed.
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        return TRUE;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
    {
        auto* commands = reinterpret_cast<std::vector<int>*>(GetWindowLongPtrW(hwnd, DWLP_USER));
        // The slot is zero until WM_INITDIALOG has filled it, so a command sent during creation
        // finds no vector and is dropped.
        if (commands)
            commands->push_back(LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// Dialog 350 on this thread with its four buttons skinned; the commands it receives are counted.
struct KeyDialog
{
    // Declared before the dialog so that it is destroyed after it: the window holds this vector's
    // address. For the same reason a KeyDialog must stay where it was constructed.
    std::vector<int> commands;
    KWindowHandle dialog;
    CKTransparentButton buttons[4];

    KeyDialog()
    {
        // A failed creation leaves the handle empty and ends the constructor early; tests check
        // the handle before they use a button.
        dialog.reset(CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(350), nullptr,
                                        CountingProc, reinterpret_cast<LPARAM>(&commands)));
        if (!dialog)
            return;
        for (int i = 0; i < 4; ++i)
            buttons[i].SubclassWindow(Item(IdNext + i));
        ShowWindow(dialog.get(), SW_SHOW);
        // Active before any focus is set: another test's window may hold the foreground, and an
        // activation arriving later would put the focus back where the dialog saved it.
        SetForegroundWindow(dialog.get());
        // Waits at most 250 turns of 20 ms, about five seconds. Activation arrives through
        // messages, so the loop has to pump as well as sleep.
        for (int i = 0; i < 250 && GetActiveWindow() != dialog.get(); ++i)
        {
            Pump();
            Sleep(20);
        }
        Pump();
    }
    HWND Item(int id) const { return GetDlgItem(dialog.get(), id); }
    // Expects one of the four ids and checks nothing: IdTick gives 353 - 351 = 2, the third
    // button.
    CKTransparentButton& Button(int id) { return buttons[id - IdNext]; }
    // The focus moved as the dialog manager moves it (the default button follows a push button).
    void Focus(int id)
    {
        // With TRUE as the last argument the first one is a window handle; with FALSE it would
        // mean "next" or "previous" instead.
        SendMessageW(dialog.get(), WM_NEXTDLGCTL, WPARAM(Item(id)), TRUE);
        Pump();
    }
    // Every waiting message through the dialog manager, as a modal loop hands them on.
    void Pump()
    {
        MSG msg;
        // IsDialogMessageW dispatches what it handles itself, so a message is passed on here only
        // when it was refused. Dispatching both ways would deliver a key twice.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageW(dialog.get(), &msg))
            {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
    }
    // A key as the keyboard sends it to the focused window: down and up, with Alt held or not.
    void Post(UINT message, UINT vk, bool alt)
    {
        const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
        // The low word is the repeat count and bits 16 to 23 hold the scan code. With scan code
        // 0x39 for Space, a key down is 0x00390001, and the same with Alt held (bit 29) is
        // 0x20390001.
        LPARAM l = 1 | LPARAM(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
        if (alt)
            l |= LPARAM(1) << 29;
        // A release carries bit 30, the key was down before, and bit 31, it is going up now.
        if (up)
            l |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
        // The target is the window focused at the time of posting, not at the time of delivery.
        PostMessageW(GetFocus(), message, vk, l);
    }
};

// The values index keyNames in the first test, so the two lists must keep the same order.
enum Key
{
    BareAlt,
    F10,
    OwnMnemonic,
    OtherMnemonic,
    Space,
    Enter
};

// The letter after "&" in each button's text.
UINT MnemonicOf(int id)
{
    // Capital letters double as virtual key codes, so the result can be posted as a key directly.
    switch (id)
    {
    case IdNext:
        return 'N';
    case IdCancel:
        return 'C';
    case IdTick:
        return 'T';
    default:
        return 'R';
    }
}

// Queues the whole key sequence before pumping once, so all its messages go to the window that had
// the focus at the start. The last parameter merely selects the letter for the two mnemonic cases;
// it does not move the focus.
void Press(KeyDialog& d, Key key, int focused)
{
    switch (key)
    {
    case BareAlt:
        d.Post(WM_SYSKEYDOWN, VK_MENU, true);
        d.Post(WM_SYSKEYUP, VK_MENU, true);
        break;
    case F10:
        // F10 comes as a system key although Alt is up, hence the system messages with the Alt bit
        // clear.
        d.Post(WM_SYSKEYDOWN, VK_F10, false);
        d.Post(WM_SYSKEYUP, VK_F10, false);
        break;
    case OwnMnemonic:
    case OtherMnemonic: {
        // The other letter belongs to Next, or to Cancel when Next itself is meant: for IdTick the
        // own letter is T and the other is N.
        const UINT letter = MnemonicOf(key == OwnMnemonic ? focused : focused == IdNext ? IdCancel : IdNext);
        d.Post(WM_SYSKEYDOWN, VK_MENU, true);
        d.Post(WM_SYSKEYDOWN, letter, true);
        d.Post(WM_SYSKEYUP, letter, true);
        // After a letter, Alt is released with a plain WM_KEYUP. A bare Alt ends in WM_SYSKEYUP,
        // which default processing takes as a request for the menu.
        d.Post(WM_KEYUP, VK_MENU, false);
        break;
    }
    case Space:
        d.Post(WM_KEYDOWN, VK_SPACE, false);
        d.Post(WM_KEYUP, VK_SPACE, false);
        break;
    case Enter:
        d.Post(WM_KEYDOWN, VK_RETURN, false);
        d.Post(WM_KEYUP, VK_RETURN, false);
        break;
    }
    d.Pump();
}

std::shared_ptr<CKImage> Solid(int w, int h, uint32_t argb)
{
    auto image = std::make_shared<CKImage>();
    image->Create(w, h);
    for (int i = 0; i < w * h; ++i)
        std::memcpy(image->GetBits() + i * 4, &argb, 4);
    image->SetPremultiplied(false);
    return image;
}

// The button as it paints itself, into a canvas of its size.
std::vector<uint32_t> Render(HWND button)
{
    // A client rectangle starts at 0,0, so right and bottom are the width and height. Pixels are
    // stored row by row: point x, y is at y * width + x, which the focus test relies on.
    RECT rc{};
    GetClientRect(button, &rc);
    ktest::PixelCanvas canvas(rc.right, rc.bottom, 0xFFFFFFFF);
    SendMessageW(button, WM_PRINTCLIENT, WPARAM(canvas.dc()), PRF_CLIENT);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < rc.bottom; ++y)
        for (int x = 0; x < rc.right; ++x)
            pixels.push_back(canvas.rgb(x, y));
    return pixels;
}

int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int n = 0;
    // Compares the common length only; surplus pixels in the longer picture are not counted.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}

class NamedCaptionDialog : public CKDialog<NamedCaptionDialog>
{
public:
    enum
    {
        IDD = 360
    };
    bool withTips = true;

protected:
    std::wstring CC_GetTooltipText(int code) override
    {
        // Without tooltips the caption has to fall back on its own plain names, which the second
        // round of the test expects.
        if (!withTips)
            return std::wstring();
        switch (code)
        {
        case CKCustomCaption::Close:
            return L"Close the window";
        case CKCustomCaption::Minimize:
            return L"Minimise the window";
        default:
            return L"About this program";
        }
    }
};
} // namespace

TEST(KTransparentButtonKeys, OnlyTheButtonsOwnMnemonicSpaceAndEnterSendCommands)
{
    struct Case
    {
        int focused;
        Key key;
        std::vector<int> commands;
    };
    // Four controls with six keys each. The bare Alt row must come first for each control, because
    // it creates the dialog that the next five rows share. Enter on a push button clicks that
    // button, since the default follows the focus there.
    const Case cases[] = {
        {IdNext, BareAlt, {}},
        {IdNext, F10, {}},
        {IdNext, OwnMnemonic, {IdNext}},
        {IdNext, OtherMnemonic, {IdCancel}},
        {IdNext, Space, {IdNext}},
        {IdNext, Enter, {IdNext}},
        {IdCancel, BareAlt, {}},
        {IdCancel, F10, {}},
        {IdCancel, OwnMnemonic, {IdCancel}},
        {IdCancel, OtherMnemonic, {IdNext}},
        {IdCancel, Space, {IdCancel}},
        {IdCancel, Enter, {IdCancel}},
        {IdTick, BareAlt, {}},
        {IdTick, F10, {}},
        {IdTick, OwnMnemonic, {IdTick}},
        {IdTick, OtherMnemonic, {IdNext}},
        {IdTick, Space, {IdTick}},
        {IdTick, Enter, {IdNext}}, // the dialog's default button
        {IdRadio, BareAlt, {}},
        {IdRadio, F10, {}},
        {IdRadio, OwnMnemonic, {IdRadio}},
        {IdRadio, OtherMnemonic, {IdNext}},
        {IdRadio, Space, {IdRadio}},
        {IdRadio, Enter, {IdNext}},
    };
    static const char* const keyNames[] = {"Alt", "F10", "own mnemonic", "other mnemonic", "Space", "Enter"};
    std::unique_ptr<KeyDialog> dialog;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "focus on " << c.focused << ", " << keyNames[c.key]);
        if (c.key == BareAlt)
        {
            // A new dialog for each focused control, made once the last one has gone.
            dialog.reset();
            dialog = std::make_unique<KeyDialog>();
        }
        KeyDialog& d = *dialog;
        ASSERT_TRUE(d.dialog);
        d.Focus(c.focused);
        // Keys go to whichever window has the focus, so a wrong focus would make the rest of the
        // row meaningless.
        ASSERT_EQ(GetFocus(), d.Item(c.focused));
        // Drops the previous row's commands and any that moving the focus caused, leaving those of
        // the key alone.
        d.commands.clear();
        Press(d, c.key, c.focused);
        EXPECT_EQ(d.commands, c.commands);
    }
}

TEST(KTransparentButtonKeys, TheCheckBoxMnemonicTicksItOnce)
{
    KeyDialog d;
    ASSERT_TRUE(d.dialog);
    d.Focus(IdNext);
    // The focus stays on Next: IdTick here only selects the letter T, so the mnemonic has to reach
    // a control without the focus.
    Press(d, OwnMnemonic, IdTick);
    EXPECT_EQ(d.commands, std::vector<int>{IdTick});
    // A second toggle would have moved the box on from the checked state.
    EXPECT_EQ(d.Button(IdTick).GetCheck(), BST_CHECKED);
}

TEST(KTransparentButtonFocus, ACueShowsTheFocusWhereTheSkinHasNoPictureForIt)
{
    auto normal = Solid(16, 16, 0xFF204080), focusPicture = Solid(16, 16, 0xFF80C020);
    struct Case
    {
        const char* name;
        int id;
        bool skinFocusPicture;
        bool cue;
    };
    const Case cases[] = {{"push button", IdCancel, false, true},
                          {"default push button", IdNext, false, true},
                          {"check box", IdTick, false, true},
                          {"push button with a focus picture", IdCancel, true, false},
                          {"check box with a focus picture", IdTick, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KeyDialog d;
        ASSERT_TRUE(d.dialog);
        if (c.id != IdTick)
            SetWindowTextW(d.Item(c.id), L""); // every pixel is the picture's, or the cue's
        CKTransparentButton& button = d.Button(c.id);
        const int set = button.GetImgSet();
        // Normal and default share one picture. A push button becomes the default when it gets the
        // focus, and that change alone must not show up as a difference.
        button.SetImage(set, CKTransparentButton::StateNormal, normal.get());
        button.SetImage(set, CKTransparentButton::StateDefault, normal.get());
        if (c.skinFocusPicture)
        {
            // Both focused states are needed: a focused push button is also the default one, a
            // focused check box is not.
            button.SetImage(set, CKTransparentButton::StateFocused, focusPicture.get());
            button.SetImage(set, CKTransparentButton::StateFocusedDefault, focusPicture.get());
        }
        d.Focus(c.id == IdRadio ? IdNext : IdRadio);
        const std::vector<uint32_t> unfocused = Render(d.Item(c.id));
        d.Focus(c.id);
        const std::vector<uint32_t> focused = Render(d.Item(c.id));
        if (c.cue)
            EXPECT_GT(Differences(unfocused, focused), 10);
        else
        {
            // The skin's picture shows the focus; no dotted frame over it.
            RECT rc{};
            GetClientRect(d.Item(c.id), &rc);
            const int w = rc.right;
            // The check box is sampled at x = 8, half the width of its 16-pixel picture, and a
            // push button at its middle.
            const int x = c.id == IdTick ? 8 : w / 2, y = rc.bottom / 2;
            EXPECT_EQ(focused[size_t(y * w + x)], 0x80C020u);
            // The check box still has its text, so the test for a uniform picture is left to the
            // push button.
            if (c.id != IdTick)
            {
                int cue = 0;
                for (uint32_t p : focused)
                    cue += p != 0x80C020u;
                EXPECT_EQ(cue, 0);
            }
        }
    }
}

TEST(KAccessibleNames, CaptionButtonsAndCheckBoxesHaveNames)
{
    // A screen reader's thread, as the platform's accessibility interfaces need it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    struct ComScope
    {
        bool on;
        ~ComScope()
        {
            if (on)
                CoUninitialize();
        }
    } scope{SUCCEEDED(com)};
    for (bool tips : {true, false})
    {
        SCOPED_TRACE(tips ? "tooltips" : "no tooltips");
        NamedCaptionDialog dialog;
        dialog.withTips = tips;
        HWND hwnd = dialog.Create(nullptr);
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOWNA);
        CKCustomCaption& caption = dialog.GetCaption();
        ASSERT_EQ(caption.GetButtons(), (std::vector<int>{CKCustomCaption::Close, CKCustomCaption::Minimize,
                                                          CKCustomCaption::Help}));
        const struct
        {
            int code;
            const wchar_t* tip;
            const wchar_t* plain;
        } expected[] = {{CKCustomCaption::Close, L"Close the window", L"Close"},
                        {CKCustomCaption::Minimize, L"Minimise the window", L"Minimise"},
                        {CKCustomCaption::Help, L"About this program", L"Help"}};
        RECT window{};
        GetWindowRect(hwnd, &window);
        for (const auto& e : expected)
        {
            HWND button = caption.GetAccessibleButton(e.code);
            ASSERT_NE(button, nullptr) << e.code;
            EXPECT_EQ(GetParent(button), hwnd);
            EXPECT_EQ(ktest::AccessibleName(button), tips ? e.tip : e.plain);
            // Where the button is drawn; the mouse still reaches the caption there.
            RECT drawn = caption.GetButtonRect(e.code);
            OffsetRect(&drawn, window.left, window.top);
            RECT rc{};
            GetWindowRect(button, &rc);
            EXPECT_TRUE(EqualRect(&rc, &drawn)) << e.code;
            const POINT centre{(drawn.left + drawn.right) / 2, (drawn.top + drawn.bottom) / 2};
            EXPECT_NE(WindowFromPoint(centre), button);
            // Neither Tab nor arrows bring the focus there.
            EXPECT_FALSE(GetWindowLongW(button, GWL_STYLE) & WS_TABSTOP);
        }
        // A wider window moves the buttons with the caption's right edge; they stay the last
        // children.
        SetWindowPos(hwnd, nullptr, 0, 0, window.right - window.left + 60, window.bottom - window.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetWindowRect(hwnd, &window);
        for (const auto& e : expected)
        {
            HWND button = caption.GetAccessibleButton(e.code);
            RECT drawn = caption.GetButtonRect(e.code);
            OffsetRect(&drawn, window.left, window.top);
            RECT rc{};
            GetWindowRect(button, &rc);
            EXPECT_TRUE(EqualRect(&rc, &drawn)) << "after the resize: " << e.code;
        }
        HWND last = GetWindow(GetWindow(hwnd, GW_CHILD), GW_HWNDLAST);
        EXPECT_EQ(GetWindowLongPtrW(last, GWLP_ID) >= 0xFFA0, true) << "a caption button is the last child";
        // A screen reader's press of the minimise button minimises the window.
        SendMessageW(caption.GetAccessibleButton(CKCustomCaption::Minimize), BM_CLICK, 0, 0);
        MSG msg;
        for (int i = 0; i < 50 && !IsIconic(hwnd); ++i)
        {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            Sleep(20);
        }
        EXPECT_TRUE(IsIconic(hwnd));
        DestroyWindow(hwnd);
    }

    // A skinned check box and radio button are named by their text, as the dialog manager reads it.
    KeyDialog d;
    ASSERT_TRUE(d.dialog);
    EXPECT_EQ(ktest::AccessibleName(d.Item(IdTick)), L"Tick");
    EXPECT_EQ(ktest::AccessibleName(d.Item(IdRadio)), L"Radio");
    // One whose name is shown elsewhere keeps its text for screen readers and does not draw it.
    SetWindowTextW(d.Item(IdTick), L"Valdor PC Suite");
    const std::vector<uint32_t> withText = Render(d.Item(IdTick));
    d.Button(IdTick).SetTextDrawn(false);
    const std::vector<uint32_t> without = Render(d.Item(IdTick));
    EXPECT_GT(Differences(withText, without), 10);
    EXPECT_EQ(ktest::AccessibleName(d.Item(IdTick)), L"Valdor PC Suite");
}
