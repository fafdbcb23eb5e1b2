/*
 * Runs the wait dialog on a thread of its own and drives it from the test thread with window
 * messages. WaitRun opens the dialog and waits for its window, WM_TEST_CLOSE makes the dialog
 * close itself on its own thread, and the test waits for that thread to end before it reads the
 * result. Results pass between the threads in atomics that start at -100, a value that none of the
 * expected endings has, so a run that has not ended is not mistaken for one that has.
 */
#include "KImage.h"
#include "KTestSupport.h"
#include "KTestWindows.h"
#include "KWaitDialog.h"
#include <gtest/gtest.h>
#include <atomic>

using namespace std::chrono_literals;

namespace
{
const UINT WM_TEST_CLOSE = WM_APP + 1;

// The wait dialog as the program drives it: Close arrives as a message on the window's thread.
class TestWaitDialog : public CKWaitDialog
{
public:
    std::atomic<bool> everVisible{false};
    std::atomic<int> initCount{0};

protected:
    BOOL OnInitDialog() override
    {
        ++initCount;
        return CKWaitDialog::OnInitDialog();
    }
    bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_TEST_CLOSE)
        {
            // wParam carries the argument of Close: 0 is the program's close, anything else counts
            // as the user's.
            Close(wParam != 0);
            return true;
        }
        // Noted at the moment of showing and not reset, so even a window that was visible only
        // briefly between two looks of the test is caught.
        if (message == WM_WINDOWPOSCHANGED && (reinterpret_cast<WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW))
            everVisible = true;
        return CKWaitDialog::ProcessWindowMessage(message, wParam, lParam, result);
    }
};

// Members are destroyed in reverse order: the thread object goes first, then the results and the
// dialog that its function uses.
struct WaitRun
{
    TestWaitDialog dialog;
    std::atomic<int> result{-100};
    // What the modal run itself ended with.
    std::atomic<INT_PTR> ended{-100};
    std::unique_ptr<ktest::WindowThread> thread;
    HWND hwnd = nullptr;

    explicit WaitRun(UINT delay, HWND owner = nullptr)
    {
        // Everything is set before the thread starts, so the two threads do not use these fields
        // at the same time.
        dialog.m_title = L"Please wait";
        dialog.m_message = L"Downloading updates";
        dialog.m_buttonText = L"Cancel";
        dialog.SetShowDelay(delay);
        thread = std::make_unique<ktest::WindowThread>([this, owner] {
            ended = dialog.RunModal(owner);
            // -1 is how the program's close ends the run and becomes 0. Other endings, such as 1
            // from Close(true) or IDCANCEL from the button, become 1.
            result = ended != -1 ? 1 : 0;
        });
        hwnd = ktest::WaitForWindow(thread->Id(), 10s);
    }
    ~WaitRun()
    {
        // A test that an ASSERT leaves early has not closed its dialog. After ten seconds the
        // dialog is cancelled here; the message is posted, so the test thread does not block on
        // it.
        if (!thread->WaitDone(10s) && hwnd)
            PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    }
};
} // namespace

TEST(KWaitDialog, ProgramCloseReturnsFalseAndUserCloseTrue)
{
    {
        WaitRun run(0);
        ASSERT_NE(run.hwnd, nullptr);
        EXPECT_EQ(ktest::WindowText(run.hwnd), L"Please wait");
        EXPECT_EQ(ktest::WindowText(GetDlgItem(run.hwnd, IDC_KWAIT_MESSAGE)), L"Downloading updates");
        EXPECT_EQ(ktest::WindowText(GetDlgItem(run.hwnd, IDOK)), L"Cancel");
        // SendMessageW returns once the handler has run, which can be before the modal run has
        // ended. The result is therefore read only after WaitDone.
        SendMessageW(run.hwnd, WM_TEST_CLOSE, 0, 0);
        ASSERT_TRUE(run.thread->WaitDone(10s));
        EXPECT_EQ(run.result, 0);
    }
    {
        WaitRun run(0);
        ASSERT_NE(run.hwnd, nullptr);
        SendMessageW(run.hwnd, WM_TEST_CLOSE, 1, 0);
        ASSERT_TRUE(run.thread->WaitDone(10s));
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.ended, 1);
    }
    // The user's button and Escape end it otherwise than the program's close does.
    {
        WaitRun run(0);
        ASSERT_NE(run.hwnd, nullptr);
        ktest::Click(GetDlgItem(run.hwnd, IDOK));
        ASSERT_TRUE(run.thread->WaitDone(10s));
        EXPECT_EQ(run.result, 1);
        // The button has the id IDOK but ends the run with IDCANCEL, just as Escape does below.
        EXPECT_EQ(run.ended, IDCANCEL);
    }
    {
        WaitRun run(0);
        ASSERT_NE(run.hwnd, nullptr);
        ktest::PostKey(run.hwnd, VK_ESCAPE);
        ASSERT_TRUE(run.thread->WaitDone(10s));
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.ended, IDCANCEL);
    }
}

TEST(KWaitDialog, CloseBeforeOpeningEndsTheNextOpeningAtOnce)
{
    TestWaitDialog dialog;
    std::atomic<int> first{-100}, second{-100};
    ktest::WindowThread thread([&] {
        // There is no window to close yet, so the call only leaves a request for the next opening.
        dialog.Close(false);
        EXPECT_TRUE(dialog.IsCloseRequested());
        first = dialog.ShowModal(nullptr) ? 1 : 0;
        EXPECT_FALSE(dialog.IsCloseRequested()) << "the opening consumed the request";
    });
    ASSERT_TRUE(thread.WaitDone(10s));
    // A run ended by an earlier request returns true although Close was given false. The same
    // close of an open dialog returns false, as second shows below.
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(dialog.everVisible);
    // The dialog was still created and initialised once; it ended before it was shown.
    EXPECT_EQ(dialog.initCount, 1);

    // The request is consumed: the next run stays open until it is closed.
    ktest::WindowThread again([&] { second = dialog.ShowModal(nullptr) ? 1 : 0; });
    HWND hwnd = ktest::WaitForWindow(again.Id(), 10s);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(again.WaitDone(300ms));
    SendMessageW(hwnd, WM_TEST_CLOSE, 0, 0);
    ASSERT_TRUE(again.WaitDone(10s));
    EXPECT_EQ(second, 0);
}

TEST(KWaitDialog, ShowsOnlyAfterItsDelay)
{
    WaitRun run(700);
    ASSERT_NE(run.hwnd, nullptr);
    // Long enough for the modal loop to have gone idle, well before the delay.
    Sleep(250);
    EXPECT_FALSE(IsWindowVisible(run.hwnd));
    EXPECT_TRUE(ktest::WaitUntil([&] { return IsWindowVisible(run.hwnd) != FALSE; }, 5s));
    SendMessageW(run.hwnd, WM_TEST_CLOSE, 0, 0);
    ASSERT_TRUE(run.thread->WaitDone(10s));
    EXPECT_EQ(run.result, 0);
}

TEST(KWaitDialog, ClosedWithinItsDelayNeverShows)
{
    WaitRun run(2000);
    ASSERT_NE(run.hwnd, nullptr);
    // The close comes after about 200 of the 2000 ms, so the delay is still running when the
    // dialog ends.
    Sleep(200);
    SendMessageW(run.hwnd, WM_TEST_CLOSE, 0, 0);
    ASSERT_TRUE(run.thread->WaitDone(10s));
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(run.dialog.everVisible);
}

TEST(KWaitDialog, AnimationShowsTheEightPicturesInTurn)
{
    std::vector<std::shared_ptr<const CKImage>> pictures;
    for (int i = 1; i <= 8; ++i)
    {
        auto picture = std::make_shared<CKImage>();
        picture->Load(KTEST_BUILT("media/demo/Resources/anim_wait_" + std::to_string(i) + ".png"));
        picture->Premultiply();
        pictures.push_back(picture);
    }
    // The pictures belong to the class, not to one dialog: they must be set before the run starts
    // and are emptied at the end, so that later tests do not find them.
    CKWaitDialog::SetWaitPictures(pictures);
    WaitRun run(0);
    ASSERT_NE(run.hwnd, nullptr);
    // The frame takes the first picture's size, centred on the template's rectangle.
    HWND frame = run.dialog.GetFrameWindow();
    ASSERT_NE(frame, nullptr);
    RECT rc{};
    GetClientRect(frame, &rc);
    EXPECT_EQ(rc.right, pictures[0]->GetWidth());
    EXPECT_EQ(rc.bottom, pictures[0]->GetHeight());
    // Refers into run.dialog, which outlives the modal run, so the animation can still be asked
    // after the close whether it stopped.
    const CKImageAnimationSet& animation = run.dialog.GetAnimation();
    EXPECT_TRUE(animation.IsRunning());
    EXPECT_TRUE(ktest::WaitUntil([&] { return animation.GetFrame() >= 2; }, 5s));
    // After the eighth picture it starts again with the first.
    EXPECT_TRUE(ktest::WaitUntil([&] { return animation.GetLoops() >= 1; }, 10s));
    SendMessageW(run.hwnd, WM_TEST_CLOSE, 0, 0);
    ASSERT_TRUE(run.thread->WaitDone(10s));
    EXPECT_FALSE(animation.IsRunning());
    CKWaitDialog::SetWaitPictures({});
}

TEST(KWaitDialog, CentredOnItsOwner)
{
    TestWaitDialog dialog;
    dialog.SetShowDelay(0);
    // The owner lives on the dialog's thread, as the main dialog does.
    ktest::WindowThread thread([&] {
        HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 100, 50, 600, 500,
                                     nullptr, nullptr, nullptr, nullptr);
        dialog.ShowModal(owner);
        DestroyWindow(owner);
    });
    HWND hwnd = ktest::WaitForWindow(thread.Id(), 10s);
    ASSERT_NE(hwnd, nullptr);
    const RECT rc = ktest::ScreenRect(hwnd);
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    // The owner reaches from 100 to 700 across and from 50 to 550 down, so its middle is at 400,
    // 300. A dialog 300 wide would start at 400 - 150 = 250.
    EXPECT_EQ(rc.left, (100 + 700) / 2 - width / 2);
    EXPECT_EQ(rc.top, (50 + 550) / 2 - height / 2);
    SendMessageW(hwnd, WM_TEST_CLOSE, 0, 0);
    ASSERT_TRUE(thread.WaitDone(10s));
}

TEST(KWaitDialog, HiddenWithATimeLimitEndsByItselfUnseen)
{
    TestWaitDialog dialog;
    dialog.SetShowDelay(10);
    // Hidden outweighs the show delay of 10 ms. Nothing closes this dialog from outside, so the
    // limit of 600 ms has to end the run.
    dialog.SetHidden(true);
    dialog.SetTimeLimit(600);
    std::atomic<INT_PTR> result{-100};
    ktest::WindowThread thread([&] { result = dialog.RunModal(nullptr); });
    ASSERT_TRUE(thread.WaitDone(20s)) << "the time limit did not end the dialog";
    EXPECT_EQ(result.load(), CKWaitDialog::TimedOut);
    EXPECT_EQ(dialog.initCount.load(), 1);
    EXPECT_FALSE(dialog.everVisible);
}
