/*
 * Checks the installing view at two levels: the table that turns an install state into a text id
 * and a failure flag, and real windows whose rows follow their status records. The window tests
 * build a wizard over a generated configuration, bring it to the selection and then give its
 * configuration to a view. State reaches a row through its record: a setter changes the record,
 * and a notify call makes the row show it. The real run advances while the test pumps messages, so
 * checks on its outcome come after a pump.
 */
#include "KFormat.h"
#include "KInstallingView.h"
#include "KProgramListView.h"
#include "KProgramRow.h"
#include "KProgramStatusView.h"
#include "KStatusText.h"
#include "KViewsFixture.h"
#include "KInstallingViewIds.h"
#include <gtest/gtest.h>
#include <set>

using namespace ktest;

TEST(StatusText, EachStateHasItsText)
{
    struct Row
    {
        int state;
        bool path, uninstall;
        const wchar_t* id;
        bool failure;
    };
    // The path flag matters for states 4 and 5, the uninstall flag for 1 and 6: state 6 reads as
    // not installed after an install and as uninstalled after a removal. States 10 to 13 count as
    // failures, a cancel (9) does not. 0 and 14 lie just outside the known range and give an empty
    // id without failure.
    const Row rows[] = {{1, false, false, L"ids-to-be-installed", false},
                        {1, false, true, L"ids-wait-to-be-uninstalled", false},
                        {2, false, false, L"ids-downloading", false},
                        {3, false, false, L"ids-downloaded", false},
                        {4, false, false, L"ids-installing", false},
                        {4, true, false, L"ids-installing-to", false},
                        {5, false, false, L"ids-installed", false},
                        {5, true, false, L"ids-installed-to", false},
                        {6, false, false, L"ids-not-installed", false},
                        {6, false, true, L"ids-uninstalled", false},
                        {7, false, false, L"ids-installed-earlier", false},
                        {8, false, true, L"ids-uninstalling", false},
                        {9, false, false, L"ids-canceled", false},
                        {10, false, false, L"ids-failed-install", true},
                        {11, false, false, L"ids-failed-http", true},
                        {12, false, false, L"ids-failed-download-corrupted", true},
                        {13, false, false, L"ids-failed-file-write", true},
                        {0, false, false, L"", false},
                        {14, false, false, L"", false}};
    for (const Row& r : rows)
    {
        const KStatusText::Choice choice = KStatusText::Choose(r.state, r.path, r.uninstall);
        EXPECT_EQ(choice.stringId, r.id) << r.state;
        EXPECT_EQ(choice.failure, r.failure) << r.state;
    }
}

TEST(StatusText, ThePathReplacesItsPlaceholder)
{
    auto appearance = DemoAppearance();
    const std::wstring text =
        KStatusText::Text(&appearance->GetSkin(), {L"ids-installed-to", false}, L"C:\\Apps\\X");
    // Both checks are needed: a text that merely appended the path would pass this one and still
    // show the placeholder.
    EXPECT_NE(text.find(L"C:\\Apps\\X"), std::wstring::npos) << KWideToUtf8(text);
    EXPECT_EQ(text.find(L"[PATH]"), std::wstring::npos);
}

TEST(InstallingView, RowsFollowTheirRecordsThroughARealRun)
{
    // Declared first and so destroyed last, after the wizard and the view, because the fixture
    // setups are given folders inside it.
    TempDir installs;
    auto fixture = [&](const std::wstring& id, const std::wstring& how) {
        Prog p{id, L"default=\"true\"", FixtureSetup(how, installs / id, L"installed-size=\"100\"")};
        p.versionAttrs = VersionValue(id);
        return p;
    };
    Wizard wizard(ViewsConfigXml({fixture(L"Good", L"400 0"), fixture(L"Bad", L"300 0")}));
    ViewHost host;
    auto appearance = DemoAppearance();
    ViewContext views(appearance.get(), &wizard.Flow(), &wizard.window, host.Hwnd());
    wizard.Flow().Start();
    wizard.ToSelection();
    wizard.Flow().OnButton1();
    ASSERT_EQ(wizard.window.view, WizardView::Installing);

    // Held by pointer so that the test can destroy the view midway while the wizard and its
    // records live on.
    auto view = std::make_unique<CInstallingView>(views.context, false);
    view->SetInstallConfig(&wizard.config);
    view->Create(host.Hwnd());
    ::SetWindowPos(view->GetHwnd(), nullptr, 0, 0, 700, 360, SWP_NOZORDER | SWP_SHOWWINDOW);
    view->Refresh();
    ASSERT_EQ(view->GetList()->GetCount(), 2);
    // The row pointers are borrowed from the view and end with it.
    CProgramStatusView* good = view->GetRow(0);
    CProgramStatusView* bad = view->GetRow(1);
    EXPECT_EQ(good->GetNameText(), L"Good name");

    // What each row shows while the engine works, sampled as the user would see it.
    std::set<std::wstring> seenGood;
    bool progressSeen = false;
    ASSERT_TRUE(wizard.window.PumpUntil([&] {
        // The set keeps each distinct text once, however often the condition is polled.
        seenGood.insert(good->GetStatusText());
        // Latched, because the bar may be gone by the time the run ends and a single look
        // afterwards would miss it.
        progressSeen = progressSeen || (good->IsProgressShown() && !good->IsFinishedLook());
        return wizard.Flow().GetCmd2() == CWizardFlow::CmdFinish;
    })) << KWideToUtf8(ProcessLogText());
    // Lets messages still queued at the finish reach the rows before they are compared.
    PumpFor(50);
    // Either wording passes, since state 4 reads differently with and without a path in the
    // record.
    EXPECT_TRUE(seenGood.count(views.String(L"ids-installing")) ||
                seenGood.count(KStatusText::Text(&appearance->GetSkin(), {L"ids-installing-to", false},
                                                 wizard.Row(L"Good")->GetInstallStatus()->GetText())));
    EXPECT_TRUE(progressSeen);

    // The end: finished looks, the failure in its colours.
    const CKInstallStatus& goodStatus = *wizard.Row(L"Good")->GetInstallStatus();
    // The expected text is derived from the record's own state and path, so this proves that row
    // and record agree, whichever final state the run gave.
    EXPECT_EQ(
        good->GetStatusText(),
        KStatusText::Text(&appearance->GetSkin(),
                          KStatusText::Choose(goodStatus.GetState(), !goodStatus.GetText().empty(), false),
                          goodStatus.GetText()));
    // The installed state is a finished one: the bar goes, the text takes the row.
    CKInstallStatus* record = wizard.Row(L"Good")->GetInstallStatus();
    record->SetState(CKInstallStatus::Installed);
    record->NotifyStateChanged();
    // Installed is state 5: with a path the table gives ids-installed-to, without one
    // ids-installed.
    EXPECT_EQ(good->GetStatusText(),
              KStatusText::Text(&appearance->GetSkin(),
                                KStatusText::Choose(5, !record->GetText().empty(), false),
                                record->GetText()));
    EXPECT_TRUE(good->IsFinishedLook());
    EXPECT_FALSE(good->IsProgressShown());
    // A failure shown by the other row: its text, and its name dimmed.
    CKInstallStatus* badStatus = wizard.Row(L"Bad")->GetInstallStatus();
    badStatus->SetState(CKInstallStatus::DownloadFailedHttp);
    badStatus->NotifyStateChanged();
    EXPECT_EQ(bad->GetStatusText(), views.String(L"ids-failed-http"));
    COLORREF dimmed = 0, white = 0;
    // Asserted, so that a colour missing from the skin stops the test instead of comparing names
    // with the initial 0.
    ASSERT_TRUE(appearance->GetSkin().GetColor(L"c-dyn-dimmed-title", dimmed));
    ASSERT_TRUE(appearance->GetSkin().GetColor(L"c-white", white));
    EXPECT_EQ(bad->GetNameColor(), dimmed);
    EXPECT_EQ(good->GetNameColor(), white);

    // The finished title, and late messages that find nothing to show.
    view->ShowFinishedState();
    EXPECT_EQ(WindowText(::GetDlgItem(view->GetHwnd(), IDC_INSTALLING_TITLE)),
              views.String(L"ids-inst-complete"));
    view->OnInstallStarted(7);
    ::PostMessageW(wizard.window.GetMessageWindow(), WM_KINSTALL_STARTED, 9, 0);
    // Gives the posted message time to be dispatched; without the pump the error check would run
    // before it.
    PumpFor(50);
    // front() is evaluated only when the check fails, and then the list has an element.
    EXPECT_TRUE(views.errors.empty()) << KWideToUtf8(views.errors.front());

    // A record that changes after its rows are gone reaches no window.
    view.reset();
    // The row pointers dangle from here on, so the record is fetched from the wizard. No check
    // follows: the test passes if the notifications return without touching a destroyed row.
    CKInstallStatus* status = wizard.Row(L"Good")->GetInstallStatus();
    status->SetState(CKInstallStatus::Canceled);
    status->NotifyStateChanged();
    status->NotifyProgressChanged();
}

TEST(InstallingView, TheRunningProgramIsScrolledIntoSight)
{
    std::vector<Prog> programs;
    for (int i = 0; i < 12; ++i)
    {
        // Counting from 10 keeps the ids at two digits, P10 to P21, so their text order is also
        // their numeric order.
        Prog p(L"P" + std::to_wstring(10 + i), L"default=\"true\"");
        p.versionAttrs = VersionValue(p.id);
        programs.push_back(p);
    }
    Wizard wizard(ViewsConfigXml(programs));
    ViewHost host;
    auto appearance = DemoAppearance();
    ViewContext views(appearance.get(), &wizard.Flow(), &wizard.window, host.Hwnd());
    wizard.ToSelection();
    ASSERT_TRUE(wizard.Flow().GetSelection() != nullptr);
    // The run list without running: every row as it stands.
    ASSERT_TRUE(wizard.Flow().PrepareRunningProgramsList(false));
    CInstallingView view(views.context, false);
    view.SetInstallConfig(&wizard.config);
    view.Create(host.Hwnd());
    ::SetWindowPos(view.GetHwnd(), nullptr, 0, 0, 700, 300, SWP_NOZORDER | SWP_SHOWWINDOW);
    view.Refresh();
    CProgramListView* list = view.GetList();
    // The window height of 300 must stay below what twelve rows need, otherwise nothing scrolls
    // and the check for a position above 0 fails.
    ASSERT_EQ(list->GetCount(), 12);
    EXPECT_EQ(list->GetScrollPos(), 0);
    view.ShowRunningProgram(list->GetPV(11)->GetCurrentConfig());
    EXPECT_GT(list->GetScrollPos(), 0);
    // Going back to the first row must return to exactly 0, not just near the top.
    view.ShowRunningProgram(list->GetPV(0)->GetCurrentConfig());
    EXPECT_EQ(list->GetScrollPos(), 0);
    // Null is an accepted argument; the call only has to return.
    view.ShowRunningProgram(nullptr);
}
