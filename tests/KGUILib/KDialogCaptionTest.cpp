/*
 * Opens a real modal dialog on a worker thread and drives its custom caption and shadow from the
 * test thread with window messages. CaptionRun sets the dialog's options, starts the thread and
 * waits for the window to show; its destructor waits for the dialog to end and cancels it on a
 * timeout. A sent message returns once the dialog's thread has handled it, so a test can read the
 * dialog's state straight after. The effects of posted messages are polled or waited for instead.
 * Tests that leave the dialog open finish by posting Escape.
 */
#include "KDialog.h"
#include "KTestWindows.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <string>

using namespace std::chrono_literals;

namespace
{
// What a window is, for a failure that names one: its class, its process and whether it shows.
std::string Describe(HWND hwnd)
{
    // Zeroed so that a null or dead window still gives printable text: the class stays empty, and
    // a null window reads as process 0 and hidden. The shadow test can pass null when no visible
    // window lies below the dialog.
    wchar_t cls[128] = {};
    GetClassNameW(hwnd, cls, 128);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char text[256];
    snprintf(text, sizeof text, "class %ls, process %lu (this one %lu), %s, extended style %lx", cls, pid,
             GetCurrentProcessId(), IsWindowVisible(hwnd) ? "visible" : "hidden",
             static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
    return text;
}

// The whole z-order of top-level windows, for a failure message.
std::string ZOrder(HWND dialog, HWND shadow)
{
    std::string out;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
    {
        // Hidden windows are left out as noise, except the dialog and the shadow, whose places
        // matter for the failure even when they are hidden.
        if (!IsWindowVisible(w) && w != dialog && w != shadow)
            continue;
        out += w == dialog ? "\n  [dialog] " : w == shadow ? "\n  [shadow] " : "\n  ";
        out += Describe(w);
    }
    return out;
}

class CaptionDialog : public CKDialog<CaptionDialog>
{
public:
    enum
    {
        IDD = 330
    };
    // Asks the dialog's thread to place its shadow and note the window right below the dialog.
    static const UINT WM_TEST_PLACE_SHADOW = WM_APP + 7;
    // Pixels added to the system caption height; 0 keeps the system height. CaptionRun sets this
    // and withShadow before it starts the thread, so the dialog's thread sees the final values.
    int extraCaption = 0;
    bool withShadow = false;
    // Collects the text of each failure passed to HandleError, one after the other; empty means
    // that none was reported.
    std::wstring shownError;
    // Written on the dialog's thread by WM_TEST_PLACE_SHADOW and read by the test after
    // SendMessageW returns. Null if no visible window lies below the dialog.
    HWND belowAfterPlacing = nullptr;

protected:
    bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message != WM_TEST_PLACE_SHADOW)
            return CKDialog<CaptionDialog>::ProcessWindowMessage(message, wParam, lParam, result);
        // Placing and looking happen in one handler, with the placing first, so the neighbour
        // found is the one this placing produced.
        GetShadow().PositionShading();
        // Hidden windows do not count: the platform may place the thread's hidden input-method
        // window below the dialog when it makes it.
        belowAfterPlacing = GetWindow(m_hWnd, GW_HWNDNEXT);
        while (belowAfterPlacing && !IsWindowVisible(belowAfterPlacing))
            belowAfterPlacing = GetWindow(belowAfterPlacing, GW_HWNDNEXT);
        result = 0;
        return true;
    }

    // A failed handler is reported here instead of in a message box nobody would close.
    void HandleError(const std::wstring&, const CKException& e, HWND) override
    {
        shownError += e.GetFullDescription();
    }

protected:
    void FillCaption(CKCustomCaption& caption) override
    {
        caption.SetCaptionHeight(GetSystemMetrics(SM_CYCAPTION) + extraCaption);
    }
    std::wstring CC_GetTooltipText(int code) override
    {
        // Any code but Close gets the minimise text, which is enough because this dialog's caption
        // has just those two buttons.
        return code == CKCustomCaption::Close ? L"Close" : L"Minimise";
    }
    bool GetShadowPainter(CKBlendedWindow::Painter& painter, SIZE& size) override
    {
        if (!withShadow)
            return false;
        // Half-transparent black, premultiplied, written straight into the 32-bit picture.
        painter = [](HDC dc, const RECT& rc) {
            // bmBits is filled in only when the selected bitmap is a DIB section, so the painter
            // relies on being given one. The loop treats the picture as one run of right * bottom
            // pixels, which holds because rc starts at 0,0 and 32-bit rows have no padding: 64 x
            // 64 gives 4096 pixels.
            DIBSECTION dib{};
            GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof(dib), &dib);
            auto* bits = static_cast<uint32_t*>(dib.dsBm.bmBits);
            for (long i = 0; i < long(rc.right) * rc.bottom; ++i)
                bits[i] = 0x80000000u;
        };
        size = {64, 64};
        return true;
    }
};

// Runs one CaptionDialog for the length of a test. The thread is declared after the dialog and the
// result, so it is destroyed before the objects its lambda uses.
struct CaptionRun
{
    CaptionDialog dialog;
    // Starts at a value that DoModal's IDCANCEL cannot be mistaken for, so a dialog that has not
    // returned does not pass as cancelled.
    std::atomic<INT_PTR> result{-100};
    std::unique_ptr<ktest::WindowThread> thread;
    HWND hwnd = nullptr;
    explicit CaptionRun(int extra = 0, bool shadow = false)
    {
        dialog.extraCaption = extra;
        dialog.withShadow = shadow;
        thread = std::make_unique<ktest::WindowThread>([this] { result = dialog.DoModal(nullptr); });
        hwnd = ktest::WaitForWindow(thread->Id(), 10s);
        // Shown once the modal loop went idle.
        if (hwnd)
            ktest::WaitShown(hwnd, 5s);
    }
    ~CaptionRun()
    {
        // The wait comes first, so a test that has already closed its dialog sends nothing more. A
        // test that stops at a failed assertion leaves the dialog open and costs the full ten
        // seconds before the cancel is posted.
        if (!thread->WaitDone(10s) && hwnd)
            PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    }
    // A click on a caption button as the mouse makes it: down in the non-client area, up captured.
    void ClickButton(int code)
    {
        const RECT window = ktest::ScreenRect(hwnd);
        RECT rc = dialog.GetCaption().GetButtonRect(code);
        // Button rectangles are relative to the window's top left corner, so the window's origin
        // is added to get the screen point. With the window at 100 and a button from 200 to 220,
        // the click lands at 100 + 210 = 310.
        POINT screen{window.left + (rc.left + rc.right) / 2, window.top + (rc.top + rc.bottom) / 2};
        const LRESULT hit = SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
        SendMessageW(hwnd, WM_NCLBUTTONDOWN, WPARAM(hit), MAKELPARAM(screen.x, screen.y));
        // Captured mouse messages carry client coordinates, unlike the non-client press. The
        // caption lies above the client area, so y is negative here and survives as a signed
        // 16-bit half of the parameter.
        POINT client = screen;
        ScreenToClient(hwnd, &client);
        // Posted, so the caller does not wait for what the release sets off; the tests wait for
        // the effect themselves.
        PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
    }
};
} // namespace

TEST(KDialogCaption, ButtonsFromTheStylesRightToLeftWithTooltips)
{
    CaptionRun run;
    ASSERT_NE(run.hwnd, nullptr);
    CKCustomCaption& caption = run.dialog.GetCaption();
    ASSERT_EQ(caption.GetButtons(), (std::vector<int>{CKCustomCaption::Close, CKCustomCaption::Minimize}));
    const RECT close = caption.GetButtonRect(CKCustomCaption::Close);
    const RECT minimise = caption.GetButtonRect(CKCustomCaption::Minimize);
    // The list starts with Close and the rectangles run the other way: Minimise ends exactly where
    // Close begins, with no gap.
    EXPECT_EQ(minimise.right, close.left);
    const RECT window = ktest::ScreenRect(run.hwnd);
    EXPECT_EQ(close.right, (window.right - window.left) - caption.GetFrameSide() - 7);
    EXPECT_EQ(SendMessageW(run.hwnd, WM_NCHITTEST, 0,
                           MAKELPARAM(window.left + close.left + 2, window.top + close.top + 2)),
              HTCLOSE);
    EXPECT_EQ(SendMessageW(run.hwnd, WM_NCHITTEST, 0,
                           MAKELPARAM(window.left + minimise.left + 2, window.top + minimise.top + 2)),
              HTMINBUTTON);
    // The client area starts below the custom caption.
    POINT origin{0, 0};
    ClientToScreen(run.hwnd, &origin);
    EXPECT_EQ(origin.y - window.top, caption.GetFrameBottom() + caption.GetCaptionHeight());

    // The buttons' tip is made when the mouse first comes to the caption.
    EXPECT_EQ(caption.GetTooltip(), nullptr);
    // Sent rather than posted, so the tip must exist when the call returns.
    SendMessageW(run.hwnd, WM_NCMOUSEMOVE, HTCAPTION,
                 MAKELPARAM(window.left + close.left + 2, window.top + close.top + 2));
    HWND tip = caption.GetTooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    for (int code : caption.GetButtons())
    {
        wchar_t text[80] = {};
        TTTOOLINFOW info{};
        info.cbSize = sizeof(info);
        info.hwnd = run.hwnd;
        // The tooltip control finds a tool by its window and id together, and the caption
        // registers its buttons under code + 1. The bare code would not name the same tool.
        info.uId = UINT_PTR(code + 1);
        info.lpszText = text;
        SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(std::wstring(text), code == CKCustomCaption::Close ? L"Close" : L"Minimise");
    }
    ktest::PostKey(run.hwnd, VK_ESCAPE);
}

TEST(KDialogCaption, MinimiseButtonMinimises)
{
    CaptionRun run;
    ASSERT_NE(run.hwnd, nullptr);
    const RECT before = ktest::ScreenRect(run.hwnd);
    run.ClickButton(CKCustomCaption::Minimize);
    EXPECT_TRUE(ktest::WaitUntil([&] { return IsIconic(run.hwnd) != FALSE; }, 5s));
    PostMessageW(run.hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    // The old rectangle is part of the condition, so a restore that changed the window's size or
    // place would time out here.
    EXPECT_TRUE(ktest::WaitUntil(
        [&] {
            const RECT now = ktest::ScreenRect(run.hwnd);
            return !IsIconic(run.hwnd) && EqualRect(&now, &before);
        },
        5s));
    ktest::PostKey(run.hwnd, VK_ESCAPE);
}

TEST(KDialogCaption, CloseButtonCancels)
{
    CaptionRun run;
    ASSERT_NE(run.hwnd, nullptr);
    run.ClickButton(CKCustomCaption::Close);
    ASSERT_TRUE(run.thread->WaitDone(10s));
    EXPECT_EQ(run.result, IDCANCEL);
}

TEST(KDialogCaption, PressThenReleaseElsewhereDoesNothing)
{
    CaptionRun run;
    ASSERT_NE(run.hwnd, nullptr);
    const RECT window = ktest::ScreenRect(run.hwnd);
    const RECT rc = run.dialog.GetCaption().GetButtonRect(CKCustomCaption::Close);
    const POINT screen{window.left + rc.left + 2, window.top + rc.top + 2};
    SendMessageW(run.hwnd, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(screen.x, screen.y));
    EXPECT_EQ(run.dialog.GetCaption().GetButtonState(CKCustomCaption::Close), CKCustomCaption::Pressed);
    // Client point 5,5 is below the caption and so off the button. The release has to clear the
    // pressed state without closing the dialog.
    SendMessageW(run.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(run.dialog.GetCaption().GetButtonState(CKCustomCaption::Close), CKCustomCaption::Normal);
    // This wait is meant to run out: it gives an unwanted close 300 ms to show itself.
    EXPECT_FALSE(run.thread->WaitDone(300ms));
    ktest::PostKey(run.hwnd, VK_ESCAPE);
}

TEST(KDialogCaption, TallerCaptionGrowsTheWindowHalfAboveAndBelow)
{
    RECT plain{};
    {
        // The inner scope ends the first dialog before the second one opens; only its rectangle is
        // carried over for the comparison.
        CaptionRun run(0);
        ASSERT_NE(run.hwnd, nullptr);
        EXPECT_TRUE(run.dialog.GetCaption().KeepsSystemHeight());
        plain = ktest::ScreenRect(run.hwnd);
        ktest::PostKey(run.hwnd, VK_ESCAPE);
    }
    CaptionRun run(11);
    ASSERT_NE(run.hwnd, nullptr);
    const RECT tall = ktest::ScreenRect(run.hwnd);
    // The 11 extra pixels are split with integer division: 11 / 2 = 5 go above, which moves the
    // top up by 5, and the other 6 go below.
    EXPECT_EQ((tall.bottom - tall.top) - (plain.bottom - plain.top), 11);
    EXPECT_EQ(plain.top - tall.top, 5);
    EXPECT_EQ(tall.right - tall.left, plain.right - plain.left);
    ktest::PostKey(run.hwnd, VK_ESCAPE);
}

TEST(KDialogShadow, BlendedWindowAroundAndBelowTheDialog)
{
    CaptionRun run(0, true);
    ASSERT_NE(run.hwnd, nullptr);
    HWND shadow = run.dialog.GetShadow().GetShadowHwnd();
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(GetWindowLongW(shadow, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_TRUE(GetWindowLongW(shadow, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    auto expectAround = [&] {
        RECT dialog = ktest::ScreenRect(run.hwnd);
        // The shadow reaches 9 pixels past the dialog on each side, so it is 18 pixels wider and
        // taller than the dialog.
        InflateRect(&dialog, 9, 9);
        const RECT rc = ktest::ScreenRect(shadow);
        EXPECT_EQ(rc.left, dialog.left);
        EXPECT_EQ(rc.top, dialog.top);
        EXPECT_EQ(rc.right, dialog.right);
        EXPECT_EQ(rc.bottom, dialog.bottom);
    };
    EXPECT_TRUE(run.dialog.shownError.empty())
        << std::string(run.dialog.shownError.begin(), run.dialog.shownError.end());
    EXPECT_TRUE(IsWindowVisible(shadow));
    expectAround();
    // Directly below the dialog, as the shadow places itself. Checked on the dialog's thread right
    // after the placing: Wine later raises the shadow over the dialog when its X server reports
    // the new window exposed, which is why the program shows no shadow under Wine.
    SendMessageW(run.hwnd, CaptionDialog::WM_TEST_PLACE_SHADOW, 0, 0);
    EXPECT_EQ(run.dialog.belowAfterPlacing, shadow)
        << "directly below the dialog; found " << Describe(run.dialog.belowAfterPlacing)
        << ZOrder(run.hwnd, shadow);
    // The picture handed to the layered-window update carries the alpha.
    const CKBlendedWindow& window = run.dialog.GetShadow().GetWindow();
    ASSERT_FALSE(window.GetLastPixels().empty());
    // The top byte is the alpha: 0x80000000 >> 24 = 0x80, the value the painter wrote.
    EXPECT_EQ(window.GetLastPixels()[0] >> 24, 0x80u);

    // The move is made from another thread but returns after the dialog's thread has handled it,
    // so the shadow must have followed by the next line. The same goes for hiding and showing
    // below.
    SetWindowPos(run.hwnd, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    expectAround();
    ShowWindow(run.hwnd, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(shadow));
    ShowWindow(run.hwnd, SW_SHOWNA);
    EXPECT_TRUE(IsWindowVisible(shadow));
    ktest::PostKey(run.hwnd, VK_ESCAPE);
    ASSERT_TRUE(run.thread->WaitDone(10s));
    EXPECT_FALSE(IsWindow(shadow)) << "the shadow goes with its dialog";
    EXPECT_TRUE(run.dialog.shownError.empty())
        << std::string(run.dialog.shownError.begin(), run.dialog.shownError.end());
}
