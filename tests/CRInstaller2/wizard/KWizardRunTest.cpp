/*
 * Runs the wizard from its first view to its end, with real setups as child processes, and checks
 * the outcome in three places: what the test window recorded, the install status of the rows, and
 * what is left on disk. A test describes its programs as setup configuration XML, calls the flow's
 * button methods as a user would press them, and pumps window messages while the engine works.
 * Replies to message boxes have to be queued in the window's answers before the call that opens
 * the box. The settings guard and temporary folder are declared ahead of the wizard, so they
 * outlive it.
 */
#include <algorithm>
// Whole runs of the wizard on the real engine: setups of EXE fixtures and wixl packages, removal,
// cancelling, restarts, the update check against a loopback server, and finishing.
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KOldProducts.h"
#include "KTestHttpServer.h"
#include "KTestMsi.h"
#include "KTestNamedEvent.h"
#include "KTestUpdateSettings.h"
#include "KUpdateIgnoreList.h"
#include "KUpdateUtilities.h"
#include "KUpdateSite.h"
#include "KWizardMedia.h"
#include <gtest/gtest.h>

using ktest::NamedEvent;
using ktest::Prog;
using ktest::Wizard;
using B = CWizardWindow;
using namespace std::chrono_literals;

namespace
{
// With a licence but no welcome or NWA text, the only views before the selection are the language
// and the licence.
const std::wstring kEula = L"<eulas><eula lang=\"en-uk\" path=\"eula.html\"/></eulas>";
// This is the product code that AppProductRemoved passes to msiexec, so it has to be the code that
// WizApp.msi carries, or the package would stay behind.
const std::wstring kAppProduct = L"{4C8E2A61-7D3B-4F95-A2C1-6B0E9D4F3A21}";

// An EXE program of the fixture that installs into installs\id.
Prog Fixture(const ktest::TempDir& installs, const std::wstring& id, const std::wstring& how = L"0 0",
             const std::wstring& attrs = L"", const std::wstring& body = L"")
{
    // The last word of how is the setup's exit code: the tests that pass 3010, the Windows code
    // for success with a restart needed, expect IsRebootRequired afterwards. The folder
    // installs\id is also where the tests look for the marker that proves the setup ran.
    Prog p{id, attrs, ktest::FixtureSetup(how, installs / id, L"installed-size=\"100\"")};
    p.versionAttrs = ktest::VersionValue(id);
    p.body = body;
    return p;
}

using ktest::UpdateSite;
} // namespace

// Keeps the wizard's package from an earlier, failed run out of the way, before and after.
struct AppProductRemoved
{
    // The outcome isn't checked, because a machine without the package is the normal case here.
    AppProductRemoved() { ktest::MsiExec(CKMSIHelper::GetUninstallParameters(kAppProduct, true)); }
    // A failing ASSERT returns from the test at once, so cleaning up in the destructor also covers
    // a test that stops halfway.
    ~AppProductRemoved() { ktest::MsiExec(CKMSIHelper::GetUninstallParameters(kAppProduct, true)); }
};

// Only App is ticked by default. Driver comes in as its dependency and Extra as its bundle, while
// Other has no link to it and must stay untouched throughout.
TEST(CWizardRun, InstallsTheChainInOrderAndFinishes)
{
    // Locals are destroyed in reverse order, so this one, declared first, removes the package
    // after the wizard and its engine are gone.
    AppProductRemoved removed;
    ktest::UpdateSettingsGuard settings;
    ktest::TempDir installs;
    Prog app{L"App", L"default=\"true\"",
             L"path=\"" + ktest::XmlQuote(ktest::WizardPackage(L"WizApp.msi")) +
                 L"\" type=\"msi\" installed-size=\"100\""};
    // The package has an upgrade code in place of the version attributes that Fixture gives the
    // EXE programs. It differs from kAppProduct because an upgrade code is shared by the versions
    // of a product, while a product code names one of them.
    app.versionAttrs = L"upgrade-code=\"{5D9F3B72-8E4C-4A06-B3D2-7C1FAE5A4B31}\"";
    app.body = L"<dependencies><depend-on id=\"Driver\"/><bundle id=\"Extra\"/></dependencies>";
    Wizard w(ktest::SetupConfigXml(
        {app, Fixture(installs, L"Driver"), Fixture(installs, L"Extra"), Fixture(installs, L"Other")},
        kEula + L"<media><mc id=\"M1\"/><mc id=\"M2\"/></media>"));
    w.Flow().Start();
    w.ToSelection();
    ASSERT_EQ(w.window.view, WizardView::Selection);
    EXPECT_EQ(w.window.texts[B::Cmd1], L"ids-install");
    EXPECT_TRUE(w.window.enabled[B::Cmd1]);
    for (const wchar_t* id : {L"App", L"Driver", L"Extra"})
        EXPECT_TRUE(w.Row(id)->IsChecked()) << id;
    EXPECT_FALSE(w.Row(L"Other")->IsChecked());

    w.Flow().OnButton1();
    EXPECT_EQ(w.window.view, WizardView::Installing);
    // This is the planned order; the comparison with runningPrograms after the run shows that the
    // setups were really started in the same order.
    EXPECT_EQ(w.RunListIds(), (std::vector<std::wstring>{L"Driver", L"App", L"Extra"}));
    EXPECT_FALSE(w.window.visible[B::Cmd1]);
    EXPECT_FALSE(w.window.visible[B::Back]);
    // Command 16 cancels the running installation. It is the only button left, and it turns into
    // Finish when the run is over.
    EXPECT_EQ(w.Flow().GetCmd2(), 16);
    EXPECT_TRUE(w.Flow().IsInstallationStarted());
    EXPECT_TRUE(w.Flow().OnClose(IDCANCEL) && !w.window.ended); // busy: Escape does nothing

    ASSERT_TRUE(w.WaitFinished()) << KWideToUtf8(ktest::ProcessLogText());
    EXPECT_EQ(w.window.runningPrograms, (std::vector<std::wstring>{L"Driver", L"App", L"Extra"}));
    EXPECT_EQ(w.window.texts[B::Cmd2], L"ids-finish");
    EXPECT_EQ(w.window.defaultButton, B::Cmd2);
    EXPECT_EQ(w.window.status, L"ids-click-finish-no-linkdesk");
    EXPECT_EQ(w.window.finishedShown, 1);
    EXPECT_TRUE(CKFileUtilities::FileExists(ktest::Marker(installs / L"Driver")));
    EXPECT_TRUE(CKFileUtilities::FileExists(ktest::Marker(installs / L"Extra")));
    EXPECT_FALSE(CKFileUtilities::FileExists(ktest::Marker(installs / L"Other")));
    EXPECT_TRUE(w.Row(L"App")->GetConfig()->IsAnyVerInstalled());
    EXPECT_EQ(w.Row(L"App")->GetInstallStatus()->GetState(), CKInstallStatus::Installed);
    EXPECT_FALSE(w.Flow().IsRebootRequired());

    // Finish: the ignore list holds every row with its version, the media's models are known.
    w.Flow().OnButton2();
    EXPECT_TRUE(w.window.ended);
    EXPECT_EQ(w.window.endResult, IDOK);
    // A fresh list loaded here sees only what the wizard has stored, not anything it still holds
    // in memory.
    CKUpdateIgnoreList list;
    list.Load();
    std::vector<std::wstring> recorded;
    for (const XmlNode* node : list.GetPrograms())
        recorded.push_back(node->GetAttributeValue(L"id").value_or(L"") + L" " +
                           node->GetAttributeValue(L"version").value_or(L""));
    // The entries follow the order of the configuration, not the run order that put Driver first,
    // and Other is among them although it was not installed.
    EXPECT_EQ(recorded, (std::vector<std::wstring>{L"App 1.0", L"Driver 1.0", L"Extra 1.0", L"Other 1.0"}));
    EXPECT_EQ(CKUpdateUtilities::GetKnownMCs(), (std::vector<std::wstring>{L"M1", L"M2"}));
    // The question about a restart belongs to OnDestroy, so the message count is taken only after
    // it.
    w.Flow().OnDestroy();
    EXPECT_EQ(w.Count(L"message"), 0);
    EXPECT_EQ(w.Count(L"all-finished"), 1);
}

TEST(CWizardRun, ClosingTheFinishedRunFinishesIt)
{
    ktest::UpdateSettingsGuard settings;
    ktest::TempDir installs;
    // No other test here uses the id M7, so finding it among the known models shows that this run
    // recorded it.
    Wizard w(ktest::SetupConfigXml({Fixture(installs, L"Done", L"0 0", L"default=\"true\"")},
                                   kEula + L"<media><mc id=\"M7\"/></media>"));
    w.Flow().Start();
    w.ToSelection();
    w.Flow().OnButton1();
    ASSERT_TRUE(w.WaitFinished());
    // This is the precondition of the test: the same OnClose(IDCANCEL) does nothing during a run,
    // but once Cmd2 stands for Finish it must end with IDOK and store the settings just as the
    // button does.
    ASSERT_EQ(w.Flow().GetCmd2(), CWizardFlow::CmdFinish);
    // Escape and the close button both arrive as a cancel.
    w.Flow().OnClose(IDCANCEL);
    EXPECT_TRUE(w.window.ended);
    EXPECT_EQ(w.window.endResult, IDOK);
    CKUpdateIgnoreList list;
    list.Load();
    ASSERT_EQ(list.GetPrograms().size(), 1u);
    EXPECT_EQ(list.GetPrograms().front()->GetAttributeValue(L"id").value_or(L""), L"Done");
    EXPECT_EQ(CKUpdateUtilities::GetKnownMCs(), (std::vector<std::wstring>{L"M7"}));
}

TEST(CWizardRun, UninstallRemovesInReverseOrderWithTheLauncherLast)
{
    ktest::UpdateSettingsGuard settings;
    ktest::TempDir installs;
    ktest::OldProducts old(installs, {L"Old1", L"cr-launcher", L"Old3"});
    // The products have to be really installed first, otherwise the checks at the end would hold
    // without anything having been removed.
    ASSERT_EQ(old.Install(), L"");
    // The update settings that removing the launcher takes away.
    CKFileUtilities::BuildDirectory(ktest::UpdateSettingsGuard::AppDataFolder());
    // Both folders and a known model are created up front, so that their absence at the end proves
    // a deletion.
    CKFileUtilities::BuildDirectory(ktest::UpdateSettingsGuard::TempFolder());
    CKUpdateUtilities::AddKnownMCs({L"M1"});

    // Removal opens directly on the selection, with no language or licence before it, so
    // ToSelection isn't called.
    Wizard w(ktest::SetupConfigXml(old.programs), InstallMode::Uninstall);
    w.Flow().Start();
    EXPECT_EQ(w.window.view, WizardView::Selection);
    EXPECT_EQ(w.window.title, L"ids-uninstalling-caption");
    EXPECT_EQ(w.window.status, L"ids-uninstalling-wont-remove");
    EXPECT_EQ(w.window.texts[B::Cmd1], L"ids-uninstall");
    EXPECT_FALSE(w.window.visible[B::Back]);
    EXPECT_TRUE(w.window.enabled[B::Cmd1]);
    EXPECT_EQ(w.Count(L"message"), 0); // no update check when removing

    w.Flow().OnButton1();
    // The configuration lists Old1, cr-launcher, Old3. Reversed that is Old3, cr-launcher, Old1,
    // and moving the launcher to the end gives Old3, Old1, cr-launcher.
    const std::vector<std::wstring> order{L"Old3", L"Old1", L"cr-launcher"};
    EXPECT_EQ(w.RunListIds(), order);
    ASSERT_TRUE(w.WaitFinished()) << KWideToUtf8(ktest::ProcessLogText());
    EXPECT_EQ(w.window.runningPrograms, order);
    EXPECT_EQ(w.window.status, L"ids-uninstalling-hasnt-removed");
    for (const ktest::OldProducts::Product& p : old.products)
        EXPECT_FALSE(w.Row(p.id)->GetConfig()->IsAnyVerInstalled()) << p.id;
    w.Flow().OnButton2();
    EXPECT_EQ(w.window.endResult, IDOK);
    EXPECT_FALSE(CKFileUtilities::IsDirectory(ktest::UpdateSettingsGuard::AppDataFolder()));
    EXPECT_FALSE(CKFileUtilities::IsDirectory(ktest::UpdateSettingsGuard::TempFolder()));
    EXPECT_TRUE(CKUpdateUtilities::GetKnownMCs().empty());
}

TEST(CWizardRun, RestartIsAskedOnlyInteractively)
{
    for (bool unattended : {false, true})
    {
        ktest::UpdateSettingsGuard settings;
        ktest::TempDir installs;
        // Exit code 3010 makes the setup succeed and ask for a restart, so both passes have a
        // restart pending and differ only in whether the user is asked.
        Wizard w(ktest::SetupConfigXml({Fixture(installs, L"R", L"0 3010", L"default=\"true\"")}, kEula),
                 InstallMode::Install, unattended);
        w.Flow().Start();
        if (!unattended)
        {
            w.ToSelection();
            w.Flow().OnButton1();
            ASSERT_TRUE(w.WaitFinished());
            w.Flow().OnButton2();
        }
        // Unattended: no view before the selection, the install at once, the finish by itself.
        ASSERT_TRUE(w.window.PumpUntil([&] { return w.window.ended; }, 3min)) << unattended;
        EXPECT_EQ(w.window.endResult, IDOK);
        EXPECT_TRUE(w.Flow().IsRebootRequired());
        EXPECT_TRUE(CKFileUtilities::FileExists(ktest::Marker(installs / L"R")));
        // Queued only now because OnDestroy asks the question, not Finish. In the unattended pass
        // the answer stays unused.
        w.window.answers = {B::AnswerNo};
        w.Flow().OnDestroy();
        if (unattended)
        {
            // The window logs views by number, and 1 is the language view, where an interactive
            // installation begins.
            EXPECT_FALSE(w.window.Logged(L"view 1"));
            EXPECT_EQ(w.Count(L"message"), 0);
        }
        else
            EXPECT_EQ(w.window.messageBoxes, (std::vector<std::wstring>{L"ids-reboot||4|0"}));
    }
}

TEST(CWizardRun, CancelDuringASetupWaitsForItAndEndsOnce)
{
    // Finishing a run writes the update settings, which other tests read.
    ktest::UpdateSettingsGuard settings;
    ktest::TempDir installs;
    // First waits for this event, which keeps it running for exactly as long as the test needs,
    // without relying on timing.
    NamedEvent go;
    Wizard w(ktest::SetupConfigXml(
        {Fixture(installs, L"First", L"--wait " + go.Name() + L" 0", L"default=\"true\""),
         Fixture(installs, L"Second", L"0 0", L"default=\"true\"")},
        kEula));
    w.Flow().Start();
    w.ToSelection();
    w.Flow().OnButton1();
    CKInstallStatus* first = w.Row(L"First")->GetInstallStatus();
    // Cancelling before the setup has started would take another path, so the test waits until
    // First is really installing.
    ASSERT_TRUE(w.window.PumpUntil([&] { return first->GetState() == CKInstallStatus::Installing; }));
    w.Flow().OnClose(IDCANCEL);
    EXPECT_FALSE(w.window.ended);

    // Releasing First from inside the progress box guarantees that it is still running when the
    // cancel arrives. Set any earlier, the event could let it end before the button is pressed.
    w.window.onProgressBox = [&] { go.Set(); };
    w.Flow().OnButton2(); // command 16
    EXPECT_TRUE(w.window.Logged(L"progress-box ids-finishing-last-inst"));
    ASSERT_TRUE(w.WaitFinished());
    // The extra pumping gives a second finish notification time to arrive, without which the count
    // of one would prove little.
    w.window.Pump(500ms);
    EXPECT_EQ(w.Count(L"all-finished"), 1);
    // Second was still queued at the cancel, so it is marked as canceled and never started, while
    // First was allowed to end normally.
    EXPECT_EQ(w.Row(L"Second")->GetInstallStatus()->GetState(), CKInstallStatus::Canceled);
    EXPECT_FALSE(CKFileUtilities::FileExists(ktest::Marker(installs / L"Second")));
    EXPECT_FALSE(first->IsBusy());
    EXPECT_EQ(w.window.texts[B::Cmd2], L"ids-finish");
    // Closing works again once nothing runs, and finishes the run.
    w.Flow().OnClose(IDCANCEL);
    EXPECT_TRUE(w.window.ended);
    EXPECT_EQ(w.window.endResult, IDOK);
}

TEST(CWizardRun, ACustomInstallIsBusyUntilItEndsAndItsRestartIsAsked)
{
    ktest::UpdateSettingsGuard settings;
    ktest::TempDir installs;
    NamedEvent go;
    // Custom isn't ticked, so it can only run through its custom link. Other is ticked, so an
    // Install press that got through would leave its marker.
    Wizard w(ktest::SetupConfigXml({Fixture(installs, L"Custom", L"--wait " + go.Name() + L" 3010"),
                                    Fixture(installs, L"Other", L"0 0", L"default=\"true\"")},
                                   kEula));
    w.Flow().Start();
    w.ToSelection();
    CKInstallStatus* status = w.Row(L"Custom")->GetInstallStatus();
    w.Flow().StartCustomInstall(*w.Row(L"Custom"));
    ASSERT_TRUE(w.window.PumpUntil([&] { return status->GetState() == CKInstallStatus::Installing; }));
    EXPECT_TRUE(w.Flow().IsCustomInstallRunning());

    // Whatever would start a second setup, change the view or end the wizard waits for it: a tick
    // or a drive change, Install, Back, Cancel, Escape and the close button, another custom link.
    w.Flow().UpdateInstallButtonState();
    w.Flow().OnDriveChanged();
    w.Flow().OnButton1();
    w.Flow().OnButtonBack();
    w.Flow().OnButton2();
    w.Flow().OnClose(IDCANCEL);
    w.Flow().StartCustomInstall(*w.Row(L"Other"));
    // Anything the calls above had wrongly posted or started gets time to show itself before the
    // state is checked.
    w.window.Pump(300ms);
    EXPECT_FALSE(w.window.ended);
    EXPECT_EQ(w.Flow().GetActiveView(), WizardView::Selection);
    for (B::Button b : {B::Cmd1, B::Cmd2, B::Back})
        EXPECT_FALSE(w.window.enabled[b]) << b;
    EXPECT_EQ(status->GetState(), CKInstallStatus::Installing) << "the running setup was not stopped";

    go.Set();
    ASSERT_TRUE(w.window.PumpUntil([&] { return !w.Flow().IsCustomInstallRunning(); }));
    // The buttons come back through the end of the setup alone; the test makes no call to refresh
    // them.
    for (B::Button b : {B::Cmd1, B::Cmd2, B::Back})
        EXPECT_TRUE(w.window.enabled[b]) << b;
    EXPECT_TRUE(CKFileUtilities::FileExists(ktest::Marker(installs / L"Custom")));
    // The refused requests are dropped, not kept for later: Other doesn't start even after Custom
    // has ended.
    EXPECT_FALSE(CKFileUtilities::FileExists(ktest::Marker(installs / L"Other")));
    EXPECT_TRUE(w.Flow().IsRebootRequired()) << "the restart the setup asked for is kept";

    // Closing works again, and the restart is asked for on the way out.
    w.Flow().OnClose(IDCANCEL);
    EXPECT_TRUE(w.window.ended);
    w.window.answers = {B::AnswerNo};
    w.Flow().OnDestroy();
    EXPECT_EQ(w.window.messageBoxes, (std::vector<std::wstring>{L"ids-reboot||4|0"}));
}

TEST(CWizardRun, UpdateCheckMergesSignedProgramsAndInstallsThem)
{
    ktest::UpdateSettingsGuard settings;
    UpdateSite site;
    ktest::TempDir installs;
    Wizard w(ktest::SetupConfigXml({Fixture(installs, L"Media", L"0 0", L"default=\"true\"")},
                                   site.Top(L"good.xml")));
    w.window.answers = {B::AnswerYes};
    w.Flow().Start();
    w.ToSelection();
    ASSERT_EQ(w.window.view, WizardView::Selection);
    EXPECT_EQ(w.window.messageBoxes.front(), L"ids-check-net|ids-check-net-capt|4|32");
    EXPECT_TRUE(w.window.Logged(L"wait-dialog closed"));
    EXPECT_EQ(w.window.rebuilds, 1);
    // The screen lets go of the old rows before the merge replaces them.
    const auto released = std::find(w.window.log.begin(), w.window.log.end(), L"release-selection");
    const auto rebuilt = std::find(w.window.log.begin(), w.window.log.end(), L"rebuild-selection");
    // A missing release entry would make released the end of the log and fail this comparison. A
    // missing rebuild entry would slip through it, but the rebuild count above catches that.
    EXPECT_LT(released, rebuilt);
    // Rows are looked up only after the merge, since it replaces the earlier ones and a pointer
    // taken before it would be stale.
    ASSERT_NE(w.Row(L"W"), nullptr);
    EXPECT_EQ(w.Row(L"W")->GetConfig()->GetProgramOrigin(), Web);
    ASSERT_NE(w.Row(L"Media"), nullptr);

    // With Media unticked, the program from the update site is the only one left to install, so
    // the run shows that a merged program works by itself.
    w.Click(L"Media", false);
    w.Flow().OnButton1();
    ASSERT_TRUE(w.WaitFinished());
    EXPECT_TRUE(CKFileUtilities::FileExists(site.installs / L"W\\installed.txt"));
    EXPECT_FALSE(CKFileUtilities::FileExists(ktest::Marker(installs / L"Media")));
    EXPECT_EQ(w.Count(L"unexpected"), 0);
}

TEST(CWizardRun, TamperedUpdateLeavesTheMediaProgramsAndDeclinedCheckFetchesNothing)
{
    ktest::UpdateSettingsGuard settings;
    UpdateSite site;
    ktest::TempDir installs;
    // One site serves both passes. Accepting the check must end in the same selection as declining
    // it, because the tampered file adds nothing and doesn't stop the wizard.
    for (int answer : {int(B::AnswerYes), int(B::AnswerNo)})
    {
        Wizard w(ktest::SetupConfigXml({Fixture(installs, L"Media", L"0 0", L"default=\"true\"")},
                                       site.Top(L"tampered.xml")));
        w.window.answers = {answer};
        w.Flow().Start();
        w.ToSelection();
        ASSERT_EQ(w.window.view, WizardView::Selection);
        EXPECT_EQ(w.window.rebuilds, 0);
        EXPECT_EQ(w.Row(L"W"), nullptr);
        EXPECT_NE(w.Row(L"Media"), nullptr);
        EXPECT_EQ(w.Flow().GetProgramViewCount(), 1);
        // The download dialog must appear exactly when the check was accepted; its absence in the
        // other pass is the sign that nothing was fetched.
        EXPECT_EQ(w.window.Logged(L"wait-dialog ids-downloading-updates"), answer == B::AnswerYes);
        EXPECT_FALSE(w.window.ended);
    }
    // The log is that of the whole process and covers both passes, so it can only show that the
    // file was named at least once.
    const std::wstring log = ktest::ProcessLogText();
    EXPECT_NE(log.find(site.server->Url(L"/tampered.xml")), std::wstring::npos) << KWideToUtf8(log);
}

TEST(CWizardRun, WebInstallerWithTheServerDownEnds)
{
    ktest::UpdateSettingsGuard settings;
    // Opening a server and closing it again yields a port that nobody is likely to listen on, so
    // the connection fails.
    int port = 0;
    {
        ktest::HttpServer closed;
        port = closed.Port();
    }
    // The configuration offers no programs of its own, so there is nothing to fall back on when
    // the update server can't be reached.
    const std::wstring xml = L"<?xml version=\"1.0\"?><setupconfig>" + kEula +
                             L"<updateserver configurl=\"http://127.0.0.1:" + std::to_wstring(port) +
                             L"/internetupdate20.xml\"/></setupconfig>";
    Wizard w(xml);
    w.window.answers = {B::AnswerOk};
    w.Flow().Start();
    w.ToSelection();
    EXPECT_TRUE(w.window.Logged(L"wait-dialog ids-downloading-updates"));
    // Comparing the whole list also shows that the usual question about checking for updates isn't
    // asked here: the download begins directly and its failure is the only message.
    EXPECT_EQ(w.window.messageBoxes,
              (std::vector<std::wstring>{L"ids-server-not-avail|ids-server-not-avail-capt|0|16"}));
    EXPECT_TRUE(w.window.ended);
    EXPECT_EQ(w.window.endResult, IDCANCEL);
    EXPECT_EQ(w.Count(L"ended twice"), 0);
}

TEST(CWizardRun, CancelDuringADownload)
{
    ktest::UpdateSettingsGuard settings;
    UpdateSite site(256 * 1024);
    ktest::TempDir installs;
    Wizard w(ktest::SetupConfigXml({Fixture(installs, L"Media", L"0 0", L"default=\"true\"")},
                                   site.Top(L"slow.xml")));
    w.window.answers = {B::AnswerYes};
    w.Flow().Start();
    w.ToSelection();
    ASSERT_NE(w.Row(L"Slow"), nullptr);
    w.Click(L"Media", false);
    w.Flow().OnButton1();
    CKInstallStatus* slow = w.Row(L"Slow")->GetInstallStatus();
    // The cancel has to hit the transfer itself, so the test waits for the Downloading state
    // first.
    ASSERT_TRUE(w.window.PumpUntil([&] { return slow->GetState() == CKInstallStatus::Downloading; }));
    w.Flow().OnButton2(); // command 16
    ASSERT_TRUE(w.WaitFinished(1min));
    w.window.Pump(500ms);
    EXPECT_EQ(w.Count(L"all-finished"), 1);
    EXPECT_EQ(slow->GetState(), CKInstallStatus::Canceled);
    // Unlike a setup that is already running, a download can be broken off, so there is no box for
    // waiting until it ends.
    EXPECT_FALSE(w.window.Logged(L"progress-box ids-finishing-last-inst"));
    EXPECT_FALSE(CKFileUtilities::FileExists(site.installs / L"Slow\\installed.txt"));
}

TEST(CWizardRun, BadProgramsAreLoggedAndOnlyTheGoodOnesInstalled)
{
    // Finishing a run writes the update settings, which other tests read.
    ktest::UpdateSettingsGuard settings;
    ktest::TempDir installs;
    // The path leads nowhere, so this program can be selected and queued but its setup can't be
    // started.
    Prog missing{L"Broken", L"default=\"true\"", L"path=\"Z:\\no\\such\\setup.exe\" type=\"exe\""};
    missing.versionAttrs = ktest::VersionValue(L"Broken");
    Wizard w(ktest::SetupConfigXml(
        {Fixture(installs, L"A", L"0 0", L"default=\"true\"",
                 L"<dependencies><depend-on id=\"Missing\"/><depend-on id=\"B\"/></dependencies>"),
         Fixture(installs, L"B", L"0 0", L"", L"<dependencies><depend-on id=\"A\"/></dependencies>"), missing,
         Fixture(installs, L"Unrelated")},
        kEula));
    w.Flow().Start();
    w.ToSelection();
    w.window.answers = {B::AnswerOk};
    w.Flow().OnButton1();
    // The user is told, with the names, and the installation goes on without it.
    EXPECT_EQ(w.window.messageBoxes,
              (std::vector<std::wstring>{L"A name lacks Missing|ids-missing-dependency-capt|0|48"}));
    // A comes first in the configuration, but its dependencies go before it: Missing is skipped
    // and B is entered. B needs A in turn, which is already being handled, so the cycle stops
    // there and the order is B, A, then Broken.
    EXPECT_EQ(w.RunListIds(), (std::vector<std::wstring>{L"B", L"A", L"Broken"}));
    ASSERT_TRUE(w.WaitFinished());
    EXPECT_TRUE(CKFileUtilities::FileExists(ktest::Marker(installs / L"A")));
    EXPECT_TRUE(CKFileUtilities::FileExists(ktest::Marker(installs / L"B")));
    EXPECT_FALSE(CKFileUtilities::FileExists(ktest::Marker(installs / L"Unrelated")));
    // One setup that fails ends only its own entry; the run still reaches its finish with A and B
    // installed.
    EXPECT_EQ(w.Row(L"Broken")->GetInstallStatus()->GetState(), CKInstallStatus::SetupFailed);
    const std::wstring log = ktest::ProcessLogText();
    EXPECT_NE(log.find(L"Program A needs Missing, which is not offered"), std::wstring::npos);
    // The failure shows in the row's status and must not appear as an error entry in the window's
    // log.
    EXPECT_EQ(w.Count(L"error"), 0);
}
