/*
 * Exercises modal dialogs and window backgrounds on live Win32 windows. Apart from the
 * missing-template case, the dialog tests build a FrameRun, whose worker thread sits in DoModal
 * while the test thread sends messages to the window and reads what the dialog recorded in
 * atomics. Ending the dialog, often by a posted Escape, lets that worker finish, and the
 * destructor of FrameRun waits for it. The background tests stay on the test thread: they attach a
 * CKWndBackGround to an unshown STATIC popup, then compare brushes, paint counts, colours or
 * pixels.
 */
#include "KDialog.h"
#include "KGdiHandle.h"
#include "KGuiTestUtil.h"
#include "KTestWindows.h"
#include "KWindowServices.h"
#include <gtest/gtest.h>
#include <atomic>

using namespace std::chrono_literals;

namespace
{
// Has no message handler of its own, so a command from one of its controls is left entirely to the
// base class. The forwarding test depends on that.
class ChildView : public CKDialog<ChildView>
{
public:
    enum
    {
        IDD = 320
    };
};

class FrameDialog : public CKDialog<FrameDialog>
{
public:
    enum
    {
        IDD = 310
    };
    // The dialog's thread writes these counters while the test thread may be reading them, hence
    // the atomics.
    std::atomic<int> closingHook{0};
    std::atomic<int> forwarded{0};
    ChildView child;

protected:
    BOOL OnInitDialog() override
    {
        CKDialogBase::OnInitDialog();
        // The view needs the dialog's window as its parent, and that handle first exists when the
        // dialog is being initialised.
        child.Create(m_hWnd);
        return TRUE;
    }
    // Keeps the last flag passed. It starts at 0, so a test can tell a hook that was not called
    // from the 1 that Escape brings.
    void OnClosing(int flag) override { closingHook = flag; }
    bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) override
    {
        if (message == WM_COMMAND && LOWORD(wParam) == 321)
        {
            // Load and store are two separate steps. That is enough because a window's messages
            // are handled on its own thread, so there is a single writer.
            forwarded = forwarded + 1;
            return true;
        }
        return false;
    }
};

// Member order matters: thread comes after dialog and result, so it is destroyed before the two
// objects its lambda uses.
struct FrameRun
{
    FrameDialog dialog;
    // -100 is expected by no test, so a result that was never stored cannot pass for a command id
    // or for the -1 of a failed DoModal.
    std::atomic<INT_PTR> result{-100};
    std::unique_ptr<ktest::WindowThread> thread;
    HWND hwnd = nullptr;
    FrameRun()
    {
        thread = std::make_unique<ktest::WindowThread>([this] { result = dialog.DoModal(nullptr); });
        // The class name alone is not enough, because child dialogs share the system dialog class.
        // The style test skips them and leaves the popup.
        hwnd = ktest::WaitForWindow(thread->Id(), 10s, L"#32770",
                                    [](HWND h) { return (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) == 0; });
    }
    ~FrameRun()
    {
        // Gives an Escape posted at the end of a test time to work. If a failed ASSERT left the
        // dialog open, it is ended from here after ten seconds; without a window there is nothing
        // to end.
        if (!thread->WaitDone(10s) && hwnd)
            EndDialog(hwnd, 0);
    }
};
} // namespace

TEST(KDialogFrame, OkWithoutOkControlIsIgnoredAndEscapeCancels)
{
    FrameRun run;
    ASSERT_NE(run.hwnd, nullptr);
    // Sent, not posted: the call returns after the dialog's thread has handled the command, so the
    // wait that follows really watches for a late close.
    SendMessageW(run.hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(run.thread->WaitDone(200ms));
    EXPECT_EQ(run.dialog.closingHook, 0);
    ktest::PostKey(run.hwnd, VK_ESCAPE);
    ASSERT_TRUE(run.thread->WaitDone(10s));
    EXPECT_EQ(run.result, IDCANCEL);
    EXPECT_EQ(run.dialog.closingHook, 1);
}

TEST(KDialogFrame, CommandsOneToEightEndTheDialog)
{
    // Samples 2, 3, 7 and 8. IDOK, which is 1, is left out because the dialog ignores it without
    // an OK control. Each id needs a new FrameRun, since it ends the dialog.
    for (int id : {IDCANCEL, IDABORT, IDNO, 8})
    {
        FrameRun run;
        ASSERT_NE(run.hwnd, nullptr);
        PostMessageW(run.hwnd, WM_COMMAND, WPARAM(id), 0);
        ASSERT_TRUE(run.thread->WaitDone(10s));
        EXPECT_EQ(run.result, id);
    }
}

TEST(KDialogFrame, ChildViewSendsItsCommandsToTheParent)
{
    FrameRun run;
    ASSERT_NE(run.hwnd, nullptr);
    HWND button = ktest::FindControl(run.hwnd, L"Button", L"Child");
    ASSERT_NE(button, nullptr);
    ktest::Click(button);
    EXPECT_EQ(run.dialog.forwarded, 1);
    EXPECT_FALSE(run.dialog.child.IsPopup());
    EXPECT_TRUE(run.dialog.IsPopup());
    // Not waited for here: the destructor of run does the waiting.
    ktest::PostKey(run.hwnd, VK_ESCAPE);
}

TEST(KDialogFrame, PopupHasARoundedRegionAfterEverySize)
{
    FrameRun run;
    ASSERT_NE(run.hwnd, nullptr);
    // GetWindowRgn copies into a region that must already exist, so an empty one is made first and
    // reused after the resize.
    KRegionHandle region(CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(GetWindowRgn(run.hwnd, region.get()), COMPLEXREGION);
    // The top-left corner pixel lies outside a rounded rectangle.
    EXPECT_FALSE(PtInRegion(region.get(), 0, 0));
    EXPECT_TRUE(PtInRegion(region.get(), 20, 20));
    // Returns after the dialog's thread has processed the new size, so the region can be read
    // straight away.
    SetWindowPos(run.hwnd, nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(GetWindowRgn(run.hwnd, region.get()), COMPLEXREGION);
    RECT box{};
    GetRgnBox(region.get(), &box);
    // Rounding cuts the corners but not the extent, so the bounding box still has to be the full
    // 500 x 300. A region kept from the old size would fail here.
    EXPECT_EQ(box.right, 500);
    EXPECT_EQ(box.bottom, 300);
    // The child view has no region of its own.
    KRegionHandle childRegion(CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(GetWindowRgn(run.dialog.child.GetHwnd(), childRegion.get()), ERROR);
    ktest::PostKey(run.hwnd, VK_ESCAPE);
}

TEST(KDialogFrame, RightToLeftDialogIsMirrored)
{
    CKDialogBase::SetDefaultRightToLeft(true, true);
    FrameRun run;
    // The default is shared by all dialogs. It is reset before the first assertion, so an early
    // return cannot leave it on for later tests.
    CKDialogBase::SetDefaultRightToLeft(false, false);
    ASSERT_NE(run.hwnd, nullptr);
    EXPECT_TRUE(run.dialog.IsMirrored());
    RECT client{};
    GetClientRect(run.hwnd, &client);
    HWND text = GetDlgItem(run.hwnd, 311);
    RECT rc = ktest::ScreenRect(text);
    // With a count of 2 Windows treats the points as one rectangle and keeps left below right
    // under mirroring. In the numbers below, 70 to 190 of 200 leaves 10 on the right against 70 on
    // the left.
    MapWindowPoints(HWND_DESKTOP, run.hwnd, reinterpret_cast<POINT*>(&rc), 2);
    // x 10 wide 120 of 200: mirrored to x 70, so the right gap is the left gap of before.
    EXPECT_LT(client.right - rc.right, rc.left);
    // The type of a static control is a number in the low style bits, not a set of flags, so it is
    // masked out and compared whole.
    EXPECT_EQ(GetWindowLongW(text, GWL_STYLE) & SS_TYPEMASK, SS_RIGHT);
    ktest::PostKey(run.hwnd, VK_ESCAPE);
}

TEST(KDialogFrame, MissingTemplateReturnsMinusOne)
{
    CKDialogBase missing(4711);
    EXPECT_EQ(missing.DoModal(nullptr), -1);
    // The second run has the right-to-left settings on, and the failure must come back as the same
    // -1.
    missing.SetRightToLeft(true, true);
    EXPECT_EQ(missing.DoModal(nullptr), -1);
}

namespace
{
// Counts how often the background asks for a painting, so a brush served from the cache shows as
// an unchanged count.
class PaintedView : public CKWndBackGround::CClient
{
public:
    int paints = 0;
    void WBG_Paint(HDC dc, const RECT& client) override
    {
        ++paints;
        KBrushHandle brush(CreateSolidBrush(RGB(10, 20, 30)));
        FillRect(dc, &client, brush.get());
    }
};
} // namespace

TEST(KWndBackGround, SizedBrushesAreCachedUntilTheSizeChanges)
{
    // A popup without border or caption has a client area as large as the window, so the
    // background sees exactly 120 x 80.
    HWND hwnd =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 120, 80, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    PaintedView view;
    CKWndBackGround background;
    background.Attach(hwnd, &view);
    background.SetMode(CKWndBackGround::ModeClientPainted);
    HBRUSH first = background.GetBrush();
    EXPECT_EQ(background.GetBrush(), first);
    EXPECT_EQ(view.paints, 1);
    // Only the width changes, from 120 to 140, and that alone must make the cached brush stale.
    SetWindowPos(hwnd, nullptr, 0, 0, 140, 80, SWP_NOMOVE | SWP_NOZORDER);
    background.GetBrush();
    EXPECT_EQ(view.paints, 2);

    // A stretched picture: one rendering per size, the picture's pixels stretched into it.
    KWindowDC screen(hwnd);
    KBitmapHandle picture(CreateCompatibleBitmap(screen.get(), 4, 4));
    {
        KMemDC dc(CreateCompatibleDC(screen.get()));
        // A bitmap can be selected into one DC at a time. The block ends the selection before the
        // background gets the picture.
        KSelectObject select(dc.get(), picture.get());
        RECT all{0, 0, 4, 4};
        KBrushHandle red(CreateSolidBrush(RGB(255, 0, 0)));
        FillRect(dc.get(), &all, red.get());
    }
    background.SetPicture(picture.get());
    background.SetMode(CKWndBackGround::ModeStretched);
    const int renders = background.GetRenderCount();
    background.GetBrush();
    background.GetBrush();
    EXPECT_EQ(background.GetRenderCount(), renders + 1);
    KMemDC target(CreateCompatibleDC(screen.get()));
    KBitmapHandle canvas(CreateCompatibleBitmap(screen.get(), 140, 80));
    KSelectObject select(target.get(), canvas.get());
    RECT all{0, 0, 140, 80};
    FillRect(target.get(), &all, background.GetBrush());
    EXPECT_EQ(GetPixel(target.get(), 139, 79), RGB(255, 0, 0));
    DestroyWindow(hwnd);
}

TEST(KWndBackGround, ControlColoursFollowWindowThenIdThenMessage)
{
    HWND parent =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    HWND edit =
        CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 30, 20, 50, 20, parent, HMENU(7), nullptr, nullptr);
    HWND other =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 50, 20, parent, HMENU(8), nullptr, nullptr);
    CKWndBackGround background;
    background.Attach(parent);
    // Three levels are set up for the checks below. The static has id 8, so its id colour beats
    // the message colour until a window colour beats both. The edit has id 7 and no entry of its
    // own, so it gets the message colour or, for WM_CTLCOLOREDIT, the default.
    background.SetDefaultTextColor(RGB(1, 1, 1));
    background.SetTextColorForMessage(WM_CTLCOLORSTATIC, RGB(2, 2, 2));
    background.SetTextColorForId(8, RGB(3, 3, 3));
    EXPECT_EQ(background.TextColorFor(other, WM_CTLCOLORSTATIC), RGB(3, 3, 3));
    background.SetTextColorForWindow(other, RGB(4, 4, 4));
    EXPECT_EQ(background.TextColorFor(other, WM_CTLCOLORSTATIC), RGB(4, 4, 4));
    EXPECT_EQ(background.TextColorFor(edit, WM_CTLCOLORSTATIC), RGB(2, 2, 2));
    EXPECT_EQ(background.TextColorFor(edit, WM_CTLCOLOREDIT), RGB(1, 1, 1));

    KWindowDC dc(edit);
    EXPECT_EQ(background.OnCtlColor(WM_CTLCOLOREDIT, dc.get(), edit), background.GetBrush());
    EXPECT_EQ(GetBkMode(dc.get()), OPAQUE) << "edit controls keep their opaque background";
    POINT origin{};
    // The brush origin is moved back by the child's position, (30, 20), so the pattern in the
    // child lines up with the parent's.
    GetBrushOrgEx(dc.get(), &origin);
    EXPECT_EQ(origin.x, -30);
    EXPECT_EQ(origin.y, -20);
    background.OnCtlColor(WM_CTLCOLORSTATIC, dc.get(), other);
    EXPECT_EQ(GetBkMode(dc.get()), TRANSPARENT);
    background.SetNoBackground(other);
    EXPECT_EQ(background.OnCtlColor(WM_CTLCOLORSTATIC, dc.get(), other), GetStockObject(NULL_BRUSH));
    DestroyWindow(parent);
}

TEST(KWndBackGround, AChildPaintedOverSeesThePictureAtItsOwnPlace)
{
    HWND hwnd =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 40, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // Left half red, right half blue, stretched over the window.
    KWindowDC screen(hwnd);
    KBitmapHandle picture(CreateCompatibleBitmap(screen.get(), 2, 1));
    {
        KMemDC dc(CreateCompatibleDC(screen.get()));
        KSelectObject select(dc.get(), picture.get());
        SetPixel(dc.get(), 0, 0, RGB(255, 0, 0));
        SetPixel(dc.get(), 1, 0, RGB(0, 0, 255));
    }
    CKWndBackGround background;
    background.Attach(hwnd);
    background.SetPicture(picture.get());
    background.SetMode(CKWndBackGround::ModeStretched);
    // A child at (60, 10) has its parent paint under it, the viewport moved to the child's place.
    ktest::PixelCanvas canvas(20, 10, 0xFF00FF00);
    // Parent point (60, 10) now lands on canvas point (0, 0). The 100-wide window turns blue at x
    // 50, so the canvas, covering x 60 to 79, must be blue throughout. Its initial green would
    // show unpainted pixels.
    OffsetViewportOrgEx(canvas.dc(), -60, -10, nullptr);
    background.Erase(canvas.dc());
    EXPECT_EQ(canvas.rgb(0, 0), 0x0000FFu) << "the picture continues under the child";
    EXPECT_EQ(canvas.rgb(19, 9), 0x0000FFu);
    DestroyWindow(hwnd);
}

TEST(KWndBackGround, AStretchedPictureIsThePlatformsStretchAtEverySize)
{
    // Every pixel of the picture its own colour, so that a pixel taken from a neighbour shows.
    const int width = 7, height = 5;
    void* bits = nullptr;
    KBitmapHandle picture = CKWindowServices::CreateDibSection(width, height, &bits);
    // No channel overflows into the next: the last index, 34, gives 0xBA8652. All 35 colours are
    // therefore distinct.
    for (int i = 0; i < width * height; ++i)
        static_cast<uint32_t*>(bits)[i] = 0xFF000000u | uint32_t(i * 0x050301 + 0x102030);
    // The section with its pixels given is read in place; without them, or as a device bitmap, it
    // is copied out first.
    KWindowDC screen(nullptr);
    KBitmapHandle device(CreateCompatibleBitmap(screen.get(), width, height));
    {
        KMemDC from(CreateCompatibleDC(nullptr)), to(CreateCompatibleDC(nullptr));
        KSelectObject selectFrom(from.get(), picture.get()), selectTo(to.get(), device.get());
        BitBlt(to.get(), 0, 0, width, height, from.get(), 0, 0, SRCCOPY);
    }
    // Covers the unscaled copy, growth along one axis and both, uneven ratios, shrinking, and
    // growing in width while shrinking in height.
    const struct
    {
        int cx, cy;
    } sizes[] = {{7, 5}, {8, 5}, {7, 9}, {11, 8}, {683, 429}, {30, 31}, {5, 3}, {12, 4}};
    HWND hwnd =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    CKWndBackGround background;
    background.Attach(hwnd);
    background.SetMode(CKWndBackGround::ModeStretched);
    const struct
    {
        HBITMAP bitmap;
        const uint32_t* pixels;
        const char* name;
    } kinds[] = {{picture.get(), static_cast<const uint32_t*>(bits), "section in place"},
                 {picture.get(), nullptr, "section"},
                 {device.get(), nullptr, "device bitmap"}};
    for (const auto& kind : kinds)
        for (const auto& size : sizes)
        {
            background.SetPicture(kind.bitmap, kind.pixels);
            SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
            RECT client{};
            GetClientRect(hwnd, &client);
            ASSERT_EQ(client.right, size.cx);
            ASSERT_EQ(client.bottom, size.cy);
            ktest::PixelCanvas painted(size.cx, size.cy), expected(size.cx, size.cy);
            background.Erase(painted.dc());
            KMemDC source(CreateCompatibleDC(nullptr));
            // Selected after Erase, because the background may need to select the same bitmap
            // while painting.
            KSelectObject select(source.get(), picture.get());
            // This mode drops or repeats pixels instead of blending them, so each expected pixel
            // is an exact colour of the picture.
            SetStretchBltMode(expected.dc(), COLORONCOLOR);
            StretchBlt(expected.dc(), 0, 0, size.cx, size.cy, source.get(), 0, 0, width, height, SRCCOPY);
            int wrong = 0;
            for (int y = 0; y < size.cy; ++y)
                for (int x = 0; x < size.cx; ++x)
                    wrong += painted.rgb(x, y) != expected.rgb(x, y);
            EXPECT_EQ(wrong, 0) << size.cx << "x" << size.cy << " " << kind.name;
        }
    DestroyWindow(hwnd);
}

TEST(KDialogFrame, AChildViewWithoutABackgroundOfItsOwnPaintsItsParents)
{
    FrameRun run;
    ASSERT_NE(run.hwnd, nullptr);
    HWND child = run.dialog.child.GetHwnd();
    ASSERT_NE(child, nullptr);
    const COLORREF parentColor = RGB(10, 200, 30);
    run.dialog.GetBackGround().SetColor(parentColor);
    KMemDC dc(CreateCompatibleDC(nullptr));
    KBitmapHandle bitmap(CreateBitmap(4, 4, 1, 32, nullptr));
    KSelectObject select(dc.get(), bitmap.get());
    // What a grandchild asks of the view, and what the view paints for itself.
    for (UINT message : {CKWindowServices::PaintBackgroundMessage(), UINT(WM_ERASEBKGND)})
    {
        SCOPED_TRACE(message);
        RECT all{0, 0, 4, 4};
        // Back to black for each message, so the second cannot pass on what the first one painted.
        FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // The child lives on the other thread. SendMessageW blocks until it has painted, so both
        // threads do not draw on the DC at once.
        EXPECT_NE(SendMessageW(child, message, reinterpret_cast<WPARAM>(dc.get()), 0), 0);
        EXPECT_EQ(GetPixel(dc.get(), 1, 1), parentColor);
    }
    ktest::PostKey(run.hwnd, VK_ESCAPE);
}
