/*
 * Checks the window helpers on real windows and GDI objects: owners that delete their handles, a
 * subclass whose handler throws, a wait that still serves sent messages, and a rounded window
 * region. CThrowingStatic serves two of the tests: WM_USER + 1 throws, while WM_USER + 2 is
 * counted and answered with 42, so the sender can tell that this handler ran.
 */
#include "KGdiHandle.h"
#include "KSubclassWnd.h"
#include "KWindowBoundary.h"
#include "KWindowServices.h"
#include "KMethodGuard.h"
#include <gtest/gtest.h>
#include <thread>

namespace
{
class CThrowingStatic : public CKSubclassWnd
{
public:
    int seen = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM, LPARAM, bool& handled) override
    {
        if (message == WM_USER + 1)
        {
            KMETHOD_BEGIN(L"CThrowingStatic::WindowProc")
            throw K_ERROR(KE_INVALID_PARAMETER);
            KMETHOD_END
        }
        if (message == WM_USER + 2)
        {
            ++seen;
            handled = true;
            return 42;
        }
        return 0;
    }
};
} // namespace

TEST(KGdiHandle, OwnersDeleteTheirObjects)
{
    // A plain copy that owns nothing, kept outside the block so the handle can be queried after
    // its owner is gone.
    HBRUSH raw = nullptr;
    {
        KBrushHandle brush(::CreateSolidBrush(RGB(1, 2, 3)));
        raw = brush.get();
        ASSERT_EQ(::GetObjectType(raw), DWORD(OBJ_BRUSH));
        KMemDC dc(::CreateCompatibleDC(nullptr));
        void* bits = nullptr;
        KBitmapHandle bmp = CKWindowServices::CreateDibSection(4, 4, &bits);
        HGDIOBJ before = ::GetCurrentObject(dc.get(), OBJ_BITMAP);
        {
            // GDI does not delete a bitmap that is still selected into a device context, so the
            // selection has a shorter scope than the bitmap.
            KSelectObject select(dc.get(), bmp.get());
            EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BITMAP), bmp.get());
        }
        EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BITMAP), before); // restored before the bitmap goes
    }
    EXPECT_EQ(::GetObjectType(raw), 0u);
}

TEST(KWindowBoundary, AThrowingHandlerIsRecordedAndAnsweredAsHandled)
{
    KWindowHandle wnd(
        ::CreateWindowExW(0, L"STATIC", L"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(wnd);
    CThrowingStatic sub;
    sub.SubclassWindow(wnd.get());
    EXPECT_EQ(CKSubclassWnd::FromHandle(wnd.get()), &sub);
    // The record is reached through static calls and may hold earlier errors; cleared first, the
    // count of 1 is this test's own.
    KWindowBoundary::Clear();
    EXPECT_EQ(::SendMessageW(wnd.get(), WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(KWindowBoundary::GetErrorCount(), 1u);
    const CKException error = KWindowBoundary::GetLastError();
    EXPECT_TRUE(error.HasErrorCode(KE_INVALID_PARAMETER));
    EXPECT_NE(error.GetStackTrace().find(L"CKSubclassWnd::SubclassProc"), std::wstring::npos);
    // The window still works and unhandled messages reach the control's own procedure.
    EXPECT_EQ(::SendMessageW(wnd.get(), WM_USER + 2, 0, 0), 42);
    ::SetWindowTextW(wnd.get(), L"changed");
    wchar_t text[16] = {};
    ::GetWindowTextW(wnd.get(), text, 16);
    EXPECT_STREQ(text, L"changed");
    wnd.reset();
    EXPECT_EQ(sub.GetHwnd(), nullptr); // destruction removed the subclass
}

TEST(KWindowServices, AWaitKeepsAnsweringMessagesSentFromOtherThreads)
{
    KWindowHandle wnd(
        ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    CThrowingStatic sub;
    sub.SubclassWindow(wnd.get());
    KHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    LRESULT answer = 0;
    std::thread worker([&] {
        // This call blocks until the window's thread takes the message, and the event is set only
        // after it. A wait that served no messages would hold up both threads until its ten
        // seconds ran out.
        answer = ::SendMessageW(wnd.get(), WM_USER + 2, 0, 0);
        ::SetEvent(done.get());
    });
    EXPECT_EQ(CKWindowServices::WaitWithMessages(done.get(), 10000), WAIT_OBJECT_0);
    // Joined before answer is read, since the worker writes it.
    worker.join();
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(sub.seen, 1);
}

TEST(KWindowServices, RoundRegionAndDisplayScale)
{
    KWindowHandle wnd(
        ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr));
    CKWindowServices::SetRoundRegion(wnd.get(), 10, 10);
    // GetWindowRgn copies into a region that must already exist, so an empty one is made first.
    KRegionHandle region(::CreateRectRgn(0, 0, 0, 0));
    ASSERT_NE(::GetWindowRgn(wnd.get(), region.get()), ERROR);
    EXPECT_FALSE(::PtInRegion(region.get(), 0, 0));  // the corner is cut
    EXPECT_TRUE(::PtInRegion(region.get(), 20, 15)); // the middle is not
    EXPECT_GT(CKWindowServices::GetDisplayScale(), 0.5);
}
