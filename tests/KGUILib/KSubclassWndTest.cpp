// The subclass's life on a window: taken over, handed on, restored, and what another subclass on
// top of it or a second object on the same window does to it.
#include "KGdiHandle.h"
#include "KSubclassWnd.h"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>

namespace
{
// Lies in the WM_USER range, which belongs to the window class; a STATIC control gives 0 for it,
// so a non-zero reply comes from a subclass.
const UINT kAsk = WM_USER + 7;

// Answers kAsk with its tag; everything else goes on.
class CTagged : public CKSubclassWnd
{
public:
    explicit CTagged(LRESULT tag) : m_tag(tag) {}
    int seen = 0;

protected:
    // Leaving handled false lets the message travel on to the procedure below, so window texts set
    // through the subclass still reach the control.
    LRESULT WindowProc(UINT message, WPARAM, LPARAM, bool& handled) override
    {
        // Counted before the message is judged, so messages that are merely passed on count too.
        ++seen;
        handled = message == kAsk;
        return handled ? m_tag : 0;
    }

private:
    LRESULT m_tag;
};

// A foreign subclass that replaces the procedure itself, as other code would.
WNDPROC g_underForeign = nullptr;
// The wParam tells the layers apart: kAsk with 1 is answered here with 99, while kAsk with 0 goes
// down to whatever lies beneath.
LRESULT CALLBACK Foreign(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (message == kAsk && wParam == 1)
        return 99;
    // Goes through CallWindowProcW because the value SetWindowLongPtrW returned may be a special
    // handle rather than a callable address.
    return ::CallWindowProcW(g_underForeign, wnd, message, wParam, lParam);
}

KWindowHandle MakeStatic()
{
    return KWindowHandle(
        ::CreateWindowExW(0, L"STATIC", L"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
}

LONG_PTR Procedure(HWND wnd)
{
    // The window is created by the wide API, so the wide getter gives the procedure as it is; the
    // ANSI one could return a conversion handle and spoil the comparisons.
    return ::GetWindowLongPtrW(wnd, GWLP_WNDPROC);
}

std::wstring Text(HWND wnd)
{
    wchar_t text[32] = {};
    ::GetWindowTextW(wnd, text, 32);
    return text;
}
} // namespace

TEST(CKSubclassWnd, UnsubclassingRestoresTheControlsOwnProcedure)
{
    KWindowHandle wnd = MakeStatic();
    ASSERT_TRUE(wnd);
    // Read before subclassing, as the reference that the restored procedure is compared with.
    const LONG_PTR own = Procedure(wnd.get());
    {
        // The inner scope destroys the object while the window still lives, so the checks after it
        // see what the destructor alone restored.
        CTagged sub(5);
        sub.SubclassWindow(wnd.get());
        EXPECT_NE(Procedure(wnd.get()), own);
        EXPECT_EQ(CKSubclassWnd::FromHandle(wnd.get()), &sub);
        EXPECT_EQ(::SendMessageW(wnd.get(), kAsk, 0, 0), 5);
        ::SetWindowTextW(wnd.get(), L"handed on");
        EXPECT_EQ(Text(wnd.get()), L"handed on");
    }
    EXPECT_EQ(Procedure(wnd.get()), own);
    EXPECT_EQ(CKSubclassWnd::FromHandle(wnd.get()), nullptr);
    EXPECT_EQ(::SendMessageW(wnd.get(), kAsk, 0, 0), 0);
}

TEST(CKSubclassWnd, AnObjectThatGoesUnderALaterSubclassHandsEveryMessageOn)
{
    KWindowHandle wnd = MakeStatic();
    ASSERT_TRUE(wnd);
    // Held by pointer so that it can be destroyed in mid-test, with the foreign procedure still on
    // top and the window still open.
    auto sub = std::make_unique<CTagged>(5);
    sub->SubclassWindow(wnd.get());
    g_underForeign = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(wnd.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Foreign)));
    EXPECT_EQ(::SendMessageW(wnd.get(), kAsk, 0, 0), 5);
    // Ours cannot be taken out from under the foreign one: it stays and hands every message on.
    sub.reset();
    EXPECT_EQ(Procedure(wnd.get()), reinterpret_cast<LONG_PTR>(Foreign));
    EXPECT_EQ(CKSubclassWnd::FromHandle(wnd.get()), nullptr);
    EXPECT_EQ(::SendMessageW(wnd.get(), kAsk, 1, 0), 99);
    // With wParam 0 the foreign procedure passes the message down; 0 instead of 5 shows that the
    // destroyed object no longer answers.
    EXPECT_EQ(::SendMessageW(wnd.get(), kAsk, 0, 0), 0);
    ::SetWindowTextW(wnd.get(), L"still works");
    EXPECT_EQ(Text(wnd.get()), L"still works");
    // A new object then finds the window free of any object of ours.
    CTagged again(6);
    again.SubclassWindow(wnd.get());
    EXPECT_EQ(::SendMessageW(wnd.get(), kAsk, 0, 0), 6);
    // Destroys the window ahead of the object, which must drop its handle by itself.
    wnd.reset();
    EXPECT_EQ(again.GetHwnd(), nullptr);
}

TEST(CKSubclassWnd, ASecondObjectOnTheWindowTakesItsMessagesOver)
{
    KWindowHandle wnd = MakeStatic();
    ASSERT_TRUE(wnd);
    const LONG_PTR own = Procedure(wnd.get());
    CTagged first(1), second(2);
    first.SubclassWindow(wnd.get());
    second.SubclassWindow(wnd.get());
    EXPECT_EQ(first.GetHwnd(), nullptr);
    EXPECT_EQ(second.GetHwnd(), wnd.get());
    EXPECT_EQ(::SendMessageW(wnd.get(), kAsk, 0, 0), 2);
    // The second object took the window before kAsk was sent, so the first one's count stays at
    // zero.
    EXPECT_EQ(first.seen, 0);
    // The first one letting go leaves the second in place.
    first.UnsubclassWindow();
    EXPECT_EQ(::SendMessageW(wnd.get(), kAsk, 0, 0), 2);
    second.UnsubclassWindow();
    // The procedure must be the control's own again, not one left over from the first object.
    EXPECT_EQ(Procedure(wnd.get()), own);
}

TEST(CKSubclassWnd, TheWindowGoingFirstLeavesTheObjectWithoutIt)
{
    // Declared outside the block so that it outlives the window, whose handle closes at the inner
    // brace.
    CTagged sub(3);
    HWND raw = nullptr;
    {
        KWindowHandle wnd = MakeStatic();
        ASSERT_TRUE(wnd);
        raw = wnd.get();
        sub.SubclassWindow(raw);
    }
    EXPECT_EQ(sub.GetHwnd(), nullptr);
    EXPECT_EQ(CKSubclassWnd::FromHandle(raw), nullptr);
    sub.UnsubclassWindow(); // nothing left to do
    KWindowHandle other = MakeStatic();
    // An object that lost its window can be put on another one.
    sub.SubclassWindow(other.get());
    EXPECT_EQ(::SendMessageW(other.get(), kAsk, 0, 0), 3);
}

namespace
{
std::atomic<int> g_framePaints{0};
WNDPROC g_staticProc = nullptr;
LRESULT CALLBACK CountFramePaints(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // Counts and still forwards, so the control paints as usual.
    if (message == WM_NCPAINT)
        ++g_framePaints;
    return ::CallWindowProcW(g_staticProc, wnd, message, wParam, lParam);
}
} // namespace

TEST(CKSubclassWnd, AControlWithoutAFrameIsNotAskedToPaintOne)
{
    struct Case
    {
        const char* name;
        DWORD style, exStyle;
        bool framePainted;
    };
    const Case cases[] = {
        {"all client", 0, 0, false},
        {"a border", WS_BORDER, 0, true},
        {"a client edge", 0, WS_EX_CLIENTEDGE, true},
        {"a scroll bar", WS_VSCROLL, 0, true},
    };
    // Visible, as are its children, because a hidden window would get no paint messages and every
    // count would stay zero.
    KWindowHandle parent(::CreateWindowExW(0, L"STATIC", L"p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                           nullptr, nullptr, nullptr));
    ASSERT_TRUE(parent);
    for (const Case& c : cases)
    {
        KWindowHandle control(::CreateWindowExW(c.exStyle, L"STATIC", L"x", WS_CHILD | WS_VISIBLE | c.style,
                                                10, 10, 80, 40, parent.get(), nullptr, nullptr, nullptr));
        ASSERT_TRUE(control) << c.name;
        // The control's own procedure under the subclass counts what reaches it.
        g_staticProc = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(control.get(), GWLP_WNDPROC, LONG_PTR(CountFramePaints)));
        // Placed after the counter and therefore above it: a WM_NCPAINT that the subclass keeps to
        // itself never reaches the count.
        CTagged skinned(1);
        skinned.SubclassWindow(control.get());
        // Cleared here so that frame paints from creating and subclassing the control don't count;
        // RDW_UPDATENOW then delivers the paint messages before RedrawWindow returns.
        g_framePaints = 0;
        ::RedrawWindow(control.get(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
        EXPECT_EQ(g_framePaints > 0, c.framePainted) << c.name;
        EXPECT_GT(skinned.seen, 0) << c.name << ": the subclass still sees the message";
    }
}
