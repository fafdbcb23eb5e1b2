// The program itself walked through as a user walks it: started on a test medium, its main window
// driven from outside the process, its message boxes answered, its results checked on disk.
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KMainDlg.h"
#include "KOldProducts.h"
#include "KWalkThrough.h"
#include "KStartupSequence.h"
#include "KTestMsi.h"
#include "KTestUpdateSettings.h"
#include "KUpdateIgnoreList.h"
#include "KUpdateSite.h"
#include "KUpdateUtilities.h"
#include "KWizardMedia.h"
#include "KLangSelViewIds.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <msi.h>

using ktest::GuiDriver;
using ktest::Prog;
using namespace ktest::walk;

namespace
{
// INSTALLSTATE_DEFAULT means installed for the current user; an advertised, absent or unknown
// product counts as not installed.
bool ProductInstalled(const wchar_t* productCode)
{
    return MsiQueryProductStateW(productCode) == INSTALLSTATE_DEFAULT;
}
} // namespace

// Takes the longest way through: the licence declined once, the network agreement, the update
// question, a dependency ticked along, the installation, and then what is left on disk and in the
// user's records.
TEST(StartupProgram, WalkThroughInstallWithAWebProgram)
{
    ktest::DotnetGuard dotnet(true);
    ktest::UpdateSettingsGuard settings;
    ktest::UpdateSite site;
    ktest::TempDir installs;
    ktest::StartupMedia media(MediumXml(
        {Fixture(installs, L"App", L"0 0", L"", L"<dependencies><depend-on id=\"Driver\"/></dependencies>"),
         Fixture(installs, L"Driver"), Fixture(installs, L"Spare")},
        L"<nwas><nwa lang=\"en-uk\" path=\"docs\\nwa_en.txt\"/><nwa lang=\"de\" "
        L"path=\"docs\\nwa_de.txt\"/></nwas>"
        L"<media><mc id=\"M1\"/></media>" +
            site.ServerElement(L"good.xml")));
    // Declared after the medium, the folders and the guards, so it is destroyed before them.
    Started run(media);
    ASSERT_TRUE(run.AttachAndWalk(true, true));
    GuiDriver& gui = run.gui;

    // The update question: yes; the signed configuration adds the web program.
    std::wstring question;
    ASSERT_TRUE(gui.Answer(kYes, kRun, L"", &question));
    EXPECT_NE(question.find(L"Connect to the Internet"), std::wstring::npos) << KWideToUtf8(question);
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd1, kInstall, kRun));
    // Three programs come from the medium and one from the update site. The rows are awaited
    // separately from the button's text, as the two need not change at the same moment.
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.RowTexts().size() == 4; }, kWait))
        << Joined(gui.RowTexts());
    std::vector<std::wstring> rows = gui.RowTexts();
    // Sorted because this test checks which programs are offered, not their order.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"App name", L"Driver name", L"Spare name", L"W name"}))
        << Joined(rows);
    EXPECT_TRUE(gui.IsTicked(L"W name")); // offered by default
    EXPECT_FALSE(gui.IsTicked(L"App name"));
    EXPECT_FALSE(gui.IsTicked(L"Driver name"));

    // Ticking the program ticks what it depends on.
    ASSERT_TRUE(gui.Tick(L"App name", true, kWait));
    EXPECT_TRUE(ktest::WaitUntil([&] { return gui.IsTicked(L"Driver name"); }, kWait));
    EXPECT_FALSE(gui.IsTicked(L"Spare name"));

    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd2, kFinish, kRun)) << KWideToUtf8(gui.Status());
    EXPECT_EQ(gui.Status(), L"Click Finish to close the installer.");
    // The end of an install offers the media player this prefix lacks; declined.
    ASSERT_TRUE(gui.Answer(kNo, kWait, kMediaPlayer)) << Showing(gui);
    // The media player question was the only box: no restart question or error stands beside it.
    EXPECT_TRUE(gui.MessageBoxes().empty());
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd2));
    // The program has to be gone before the checks below, since finishing is what writes the
    // records they read.
    EXPECT_EQ(run.program.WaitExit(kWait), 0u) << Showing(gui);

    EXPECT_TRUE(Installed(installs, L"App"));
    EXPECT_TRUE(Installed(installs, L"Driver"));
    EXPECT_FALSE(Installed(installs, L"Spare"));
    // The web program's setup installs into the update site's own folder, not into installs.
    EXPECT_TRUE(Installed(site.installs, L"W"));
    // Finishing records what was offered and the medium's models.
    CKUpdateIgnoreList list;
    list.Load();
    std::vector<std::wstring> recorded;
    for (const XmlNode* node : list.GetPrograms())
        recorded.push_back(node->GetAttributeValue(L"id").value_or(L""));
    std::sort(recorded.begin(), recorded.end());
    // Spare is in the list although it was never installed: being offered is enough to be
    // recorded.
    EXPECT_EQ(recorded, (std::vector<std::wstring>{L"App", L"Driver", L"Spare", L"W"})) << Joined(recorded);
    // M1 comes from the media element in the configuration above.
    EXPECT_EQ(CKUpdateUtilities::GetKnownMCs(), (std::vector<std::wstring>{L"M1"}));
    ktest::ClearInstalledVersions();
}

// Removes real installed products and watches Windows Installer's own state for the order, so the
// result doesn't depend on what the rows claim.
TEST(StartupProgram, WalkThroughUninstallRemovesInReverseOrder)
{
    ktest::DotnetGuard dotnet(true);
    ktest::UpdateSettingsGuard settings;
    ktest::TempDir installs;
    ktest::OldProducts old(installs, {L"Old1", L"Old2", L"Old3"});
    // Install returns an error text, empty on success. Without the products in place there would
    // be nothing to offer for removal.
    ASSERT_EQ(old.Install(), L"");
    std::string xml = MediumXml(old.programs, L"");
    // 13 is the length of the tag <setupconfig>, which must appear without attributes to be found.
    // The text is already UTF-8 here, hence the narrow strings.
    xml.replace(xml.find("<setupconfig>"), 13, "<setupconfig uninstall-mode=\"true\">");
    ktest::StartupMedia media(xml);
    Started run(media);
    // Attach alone, since uninstall mode has neither a language list nor a licence to walk
    // through.
    ASSERT_TRUE(run.Attach());
    GuiDriver& gui = run.gui;

    // Straight to the installed programs, every one ticked for removal.
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd1, kRemove, kWait)) << KWideToUtf8(gui.Text(CMainDlg::IdCmd1));
    EXPECT_EQ(GuiDriver::Text(gui.Main()), L"Remove programs");
    EXPECT_EQ(gui.Find(IDC_LANG_SEL_LIST), nullptr); // no language view
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.RowTexts().size() == 3; }, kWait))
        << Joined(gui.RowTexts());
    for (const ktest::OldProducts::Product& p : old.products)
        EXPECT_TRUE(gui.IsTicked(p.id + L" name")) << KWideToUtf8(p.id);
    EXPECT_TRUE(gui.MessageBoxes().empty()); // no update question when removing

    // The products go one by one, the last installed first.
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));
    std::vector<std::wstring> removed;
    // The wait also does the recording: each pass appends the products that have gone since the
    // pass before, and the search in removed keeps one from being added twice. It ends when the
    // second button reads Finish.
    ASSERT_TRUE(ktest::WaitUntil(
        [&] {
            for (const ktest::OldProducts::Product& p : old.products)
                if (std::find(removed.begin(), removed.end(), p.id) == removed.end() &&
                    !ProductInstalled(p.code))
                    removed.push_back(p.id);
            return gui.Text(CMainDlg::IdCmd2) == kFinish;
        },
        kRun))
        << Joined(removed);
    EXPECT_EQ(removed, (std::vector<std::wstring>{L"Old3", L"Old2", L"Old1"}));
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd2));
    EXPECT_EQ(run.program.WaitExit(kWait), 0u) << Showing(gui);
}

// Holds the first of two setups on an event, so that the cancel is certain to come while a setup
// runs.
TEST(StartupProgram, WalkThroughCancelDuringASetupEndsTheRun)
{
    ktest::DotnetGuard dotnet(true);
    ktest::UpdateSettingsGuard settings;
    ktest::TempDir installs;
    GoEvent go;
    // Checked before the program starts, because the first setup is given this event's name to
    // wait on.
    ASSERT_TRUE(go.handle.valid());
    ktest::StartupMedia media(
        MediumXml({Fixture(installs, L"First", L"--wait " + go.name + L" 0", L"default=\"true\""),
                   Fixture(installs, L"Second", L"0 0", L"default=\"true\"")},
                  L""));
    Started run(media);
    ASSERT_TRUE(run.AttachAndWalk(false, false));
    GuiDriver& gui = run.gui;
    // Both programs are ticked by default, so Install can be pressed without choosing anything.
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd1, kInstall, kWait));
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));

    // The first setup runs and waits; cancelling waits for it and skips the rest. The setup's process
    // exists before its row says so: the user cancels what the window shows.
    ASSERT_TRUE(ktest::WaitUntil([&] { return !run.program.Children().empty(); }, kRun));
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.RowStatus(L"First name") == L"Installing..."; }, kWait))
        << KWideToUtf8(gui.RowStatus(L"First name"));
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd2, kCancel, kWait));
    // The button can read Cancel while still disabled, so the text and the enabled state are
    // awaited separately.
    ASSERT_TRUE(
        ktest::WaitUntil([&] { return IsWindowEnabled(gui.Find(CMainDlg::IdCmd2)) != FALSE; }, kWait));
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd2));
    HWND box = gui.WaitMessageBox(L"Please wait while the last installation finishes", kWait);
    ASSERT_NE(box, nullptr) << Showing(gui);
    // Half a second without an exit shows that the cancel did not end the program while the setup
    // still waits.
    EXPECT_EQ(run.program.WaitExit(milliseconds(500)), ktest::TestProgram::StillRunning);
    go.Set();
    // Nobody answers this box; it has to close by itself once the released setup ends.
    ASSERT_TRUE(ktest::WaitUntil([&] { return !IsWindow(box); }, kWait));
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd2, kFinish, kRun)) << KWideToUtf8(gui.Status());
    // The running setup was allowed to complete, and the one after it never started.
    EXPECT_TRUE(Installed(installs, L"First"));
    EXPECT_FALSE(Installed(installs, L"Second"));
    ASSERT_TRUE(gui.Answer(kNo, kWait, kMediaPlayer)) << Showing(gui);
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd2));
    // A cancelled run still ends through Finish and with exit code 0.
    EXPECT_EQ(run.program.WaitExit(kWait), 0u) << Showing(gui);
    ktest::ClearInstalledVersions();
}

// The update configuration fails its check, so the user is left with the medium's own program and
// the log names the rejected address.
TEST(StartupProgram, WalkThroughTamperedUpdateOffersTheMediaProgramsOnly)
{
    ktest::DotnetGuard dotnet(true);
    ktest::UpdateSettingsGuard settings;
    ktest::UpdateSite site;
    ktest::TempDir installs;
    // The program's log, as the user's logging settings ask for it.
    const std::wstring logKey = L"HKEY_CURRENT_USER\\Software\\Valdor\\Logging\\Valdor Software Installer";
    ktest::RegistryValueGuard logFile(logKey, L"File"), logLevel(logKey, L"FileLogLevel");
    const std::wstring logPath = installs / L"installer.log";
    // Both values must be set before the program starts, as this run gets no /log argument.
    logFile.Set(logPath);
    logLevel.Set(DWORD(4));
    ktest::StartupMedia media(MediumXml({Fixture(installs, L"Media", L"0 0", L"default=\"true\"")},
                                        site.ServerElement(L"tampered.xml")));
    Started run(media, L"", false);
    ASSERT_TRUE(run.AttachAndWalk(false, false));
    GuiDriver& gui = run.gui;
    ASSERT_TRUE(gui.Answer(kYes, kRun));
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd1, kInstall, kRun));
    // Waits for both conditions at once: no message box left open and the list filled.
    ASSERT_TRUE(
        ktest::WaitUntil([&] { return gui.MessageBoxes().empty() && !gui.RowTexts().empty(); }, kWait));
    // One row means that nothing from the rejected configuration got into the list.
    EXPECT_EQ(gui.RowTexts(), (std::vector<std::wstring>{L"Media name"}));

    // Leaving from the selection ends the run normally.
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd2));
    EXPECT_EQ(run.program.WaitExit(kWait), 0u) << Showing(gui);
    // Media was ticked by default, but leaving from the selection must not install it.
    EXPECT_FALSE(Installed(installs, L"Media"));
    // The log is UTF-16 text.
    const std::string bytes = ktest::ReadBytes(logPath);
    // Read only after the program has exited, so the log is complete. A byte order mark may stay
    // in front, as the text is only searched.
    const std::wstring log(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    const size_t corrupted = log.find(L"Update config was corrupted.");
    ASSERT_NE(corrupted, std::wstring::npos) << KWideToUtf8(log);
    // The search starts at the message, so an earlier mention of the address, such as one from the
    // download, doesn't count.
    EXPECT_NE(log.find(site.server->Url(L"/tampered.xml"), corrupted), std::wstring::npos);
}
