/*
 * Checks a message box that shows the seconds left of a running setup and closes itself when the
 * setup ends. Two threads take part: the box runs modally on a window thread, while the test or a
 * thread of its own plays the engine, first setting progress or state in the shared
 * CKInstallStatus and then notifying its clients. The time comes from the program's ticks, ten to
 * a second, times the share still to do. A box must be added as a client before it runs and
 * removed before it is destroyed.
 */
#include "KInstallStatus.h"
#include "KProgramConfig.h"
#include "KProgressMessageBox.h"
#include "KTestWindows.h"
#include "KXmlPath.h"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace
{
// A program whose setup takes the given number of ticks.
std::unique_ptr<CKProgramConfig> ProgramWithTicks(int ticks)
{
    // Just enough of a configuration for one program. The path selected below starts beneath the
    // root element c, whose name plays no part.
    const std::wstring xml = L"<c><programs><program id=\"p\" name=\"p\"><version-info/>"
                             L"<setup-prog path=\"x.msi\" type=\"msi\" ticks=\"" +
                             std::to_wstring(ticks) + L"\"/></program></programs></c>";
    XmlNode root;
    XmlParseSettings settings;
    root.Load(xml, settings);
    return std::make_unique<CKProgramConfig>(*SelectNode(&root, L"programs/program"), L"en-uk", Media, L"");
}

// One box on its own window thread, from the first showing to the removal. The thread's function
// uses box, result and status, so thread is declared after box and result and is therefore
// destroyed before them.
struct BoxRun
{
    CKInstallStatus& status;
    CProgressMessageBox box;
    // Written by the window thread and read by the test, hence atomic. The start value is the id
    // of no button, so a box that never returned cannot be taken for one closed with OK.
    std::atomic<INT_PTR> result{-100};
    std::unique_ptr<ktest::WindowThread> thread;
    HWND hwnd = nullptr;

    BoxRun(CKInstallStatus& s, const std::wstring& text) : status(s)
    {
        box.SetText(text);
        box.SetButtons(MB_OK);
        box.m_status = &status;
        // As the owner does: a client before the run, removed afterwards.
        thread = std::make_unique<ktest::WindowThread>([this] {
            status.AddClient(&box);
            result = box.DoModal(nullptr);
            status.RemoveClient(&box);
        });
        // The constructor returns once the window is there, so a test can notify straight away. If
        // none appears in time, tests find a null hwnd and stop.
        hwnd = ktest::WaitForWindow(thread->Id(), 10s);
    }
    ~BoxRun()
    {
        // Reached with the box still open when a test failed early. The cancel is posted and not
        // sent, so this thread does not block on the window thread, and DoModal can return and the
        // client be removed.
        if (!thread->WaitDone(10s) && hwnd)
            PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    }
    std::wstring Text() const { return ktest::WindowText(GetDlgItem(hwnd, IDC_KMSG_TEXT)); }
};
} // namespace

TEST(CProgressMessageBox, TimeFollowsTheProgressAndChangesOnlyWithItsWholeSeconds)
{
    auto program = ProgramWithTicks(600);
    CKInstallStatus status;
    status.AttachProgramConfig(program.get());
    status.SetState(CKInstallStatus::Installing);
    // The placeholder stands twice in the text to show that every occurrence is replaced. 600
    // ticks with nothing done yet are 60 seconds.
    BoxRun run(status, L"Finishing: [TIME] s left ([TIME])");
    ASSERT_NE(run.hwnd, nullptr);
    EXPECT_EQ(run.Text(), L"Finishing: 60 s left (60)");

    // The engine's thread (this one) reports progress.
    status.SetProgress(0.5f);
    status.NotifyProgressChanged();
    // The text is read right after the call, so the box must have been updated by the time
    // NotifyProgressChanged returns.
    EXPECT_EQ(run.Text(), L"Finishing: 30 s left (30)");
    // The same whole number changes nothing, not even a text written meanwhile.
    SetWindowTextW(GetDlgItem(run.hwnd, IDC_KMSG_TEXT), L"untouched");
    // 600 ticks times 0.5001 still to do is 300.06 ticks, or 30.006 seconds, which is 30 again
    // after truncation.
    status.SetProgress(0.4999f);
    status.NotifyProgressChanged();
    EXPECT_EQ(run.Text(), L"untouched");
    // 600 times 0.49 is 294 ticks, or 29.4 seconds, so the whole number drops to 29 and the text
    // is written anew.
    status.SetProgress(0.51f);
    status.NotifyProgressChanged();
    EXPECT_EQ(run.Text(), L"Finishing: 29 s left (29)");
    EXPECT_EQ(run.box.GetLastSeconds(), 29);

    // Still busy: the box stays; the setup ends: the box closes itself with OK.
    status.SetState(CKInstallStatus::Installing);
    status.NotifyStateChanged();
    EXPECT_FALSE(run.thread->WaitDone(200ms));
    status.SetState(CKInstallStatus::Installed);
    status.NotifyStateChanged();
    ASSERT_TRUE(run.thread->WaitDone(10s));
    EXPECT_EQ(run.result, IDOK);
}

TEST(CProgressMessageBox, StatusWithoutProgramLeavesThePlaceholder)
{
    // No program is attached, so there are no ticks to reckon with. RemainingSeconds gives -1 in
    // this case, and the box leaves the text alone.
    CKInstallStatus status;
    status.SetState(CKInstallStatus::Downloading);
    BoxRun run(status, L"Wait [TIME]");
    ASSERT_NE(run.hwnd, nullptr);
    status.SetProgress(0.3f);
    status.NotifyProgressChanged();
    EXPECT_EQ(run.Text(), L"Wait [TIME]");
    // The user may close it at any time.
    ktest::Click(GetDlgItem(run.hwnd, IDC_KMSG_BUTTON_A));
    ASSERT_TRUE(run.thread->WaitDone(10s));
    EXPECT_EQ(run.result, IDOK);
}

TEST(CProgressMessageBox, SetupThatEndedBeforeTheBoxOpenedClosesItAtOnce)
{
    auto program = ProgramWithTicks(100);
    CKInstallStatus status;
    status.AttachProgramConfig(program.get());
    status.SetState(CKInstallStatus::Installed);
    CProgressMessageBox box;
    box.SetText(L"[TIME]");
    // The box is not added as a client here, so no notification can close it. It has to look at
    // the state itself when it opens.
    box.m_status = &status;
    ktest::WindowThread thread([&] { EXPECT_EQ(box.DoModal(nullptr), IDOK); });
    EXPECT_TRUE(thread.WaitDone(10s));
}

TEST(CProgressMessageBox, RemainingSecondsTruncates)
{
    auto program = ProgramWithTicks(95);
    CKInstallStatus status;
    // -1 stands for an unknown time and stays distinct from 0, which is a real value during the
    // last second.
    EXPECT_EQ(CProgressMessageBox::RemainingSeconds(&status), -1);
    status.AttachProgramConfig(program.get());
    // 95 ticks are 9.5 seconds, cut to 9. At 0.9 there are 9.5 ticks left, 0.95 seconds, which is
    // cut to 0 and not rounded up to 1.
    EXPECT_EQ(CProgressMessageBox::RemainingSeconds(&status), 9);
    status.SetProgress(0.9f);
    EXPECT_EQ(CProgressMessageBox::RemainingSeconds(&status), 0);
    status.SetProgress(1.0f);
    EXPECT_EQ(CProgressMessageBox::RemainingSeconds(&status), 0);
}

TEST(CProgressMessageBox, RemovedWhileTheEngineNotifies)
{
    // 6000 ticks are 600 seconds, so one progress step of 0.001 is 0.6 seconds. The whole seconds
    // change at more than half of the reports, which keeps the engine busy with the box's text
    // while the box is being closed.
    auto program = ProgramWithTicks(6000);
    CKInstallStatus status;
    status.AttachProgramConfig(program.get());
    status.SetState(CKInstallStatus::Installing);
    std::atomic<bool> stop{false};
    // The engine's thread reports progress all the time; each report sets the box's text.
    std::thread engine([&] {
        float progress = 0.0f;
        while (!stop)
        {
            progress = progress >= 1.0f ? 0.0f : progress + 0.001f;
            status.SetProgress(progress);
            status.NotifyProgressChanged();
            Sleep(2);
        }
    });
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE(round);
        // The box lives on its window thread's stack and goes as soon as it is removed.
        ktest::WindowThread thread([&] {
            CProgressMessageBox box;
            box.SetText(L"[TIME] s");
            box.SetButtons(MB_OK);
            box.m_status = &status;
            // Once RemoveClient has returned, the engine must no longer touch the box, because the
            // box is destroyed at the end of this function while the reports go on.
            status.AddClient(&box);
            box.DoModal(nullptr);
            status.RemoveClient(&box);
        });
        HWND hwnd = ktest::WaitForWindow(thread.Id(), 10s);
        ASSERT_NE(hwnd, nullptr);
        // Leaves time for several reports to reach the open box before it is closed.
        Sleep(50);
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_KMSG_BUTTON_A, BN_CLICKED), 0);
        EXPECT_TRUE(thread.WaitDone(10s));
    }
    stop = true;
    engine.join();
}
