// Walk-throughs of the real program that stop or split the installation run: one program set up
// from its own row before the main run, and a cancel while a web program is still downloading.
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KHttpFileDownload.h"
#include "KMainDlg.h"
#include "KTestUpdateSettings.h"
#include "KUpdateSite.h"
#include "KWalkThrough.h"
#include "KProgramViewIds.h"
#include "KProgramStatusViewIds.h"
#include <gtest/gtest.h>

using ktest::GuiDriver;
using namespace ktest::walk;

namespace
{
bool Enabled(const GuiDriver& gui, int id)
{
    HWND control = gui.Find(id);
    return control && IsWindowEnabled(control);
}
} // namespace

TEST(StartupProgram, WalkThroughCustomInstallFromARowThenTheMainRun)
{
    ktest::DotnetGuard dotnet(true);
    ktest::UpdateSettingsGuard settings;
    ktest::TempDir installs;
    GoEvent go;
    ASSERT_TRUE(go.handle.valid());
    ktest::StartupMedia media(
        MediumXml({RecordingFixture(installs, L"First", L"0 0", L"default=\"true\"",
                                    L"<dependencies><depend-on id=\"Last\"/></dependencies>"),
                   RecordingFixture(installs, L"Custom", L"--wait " + go.name + L" 0"),
                   RecordingFixture(installs, L"Last")},
                  L""));
    Started run(media);
    ASSERT_TRUE(run.AttachAndWalk(false, false));
    GuiDriver& gui = run.gui;
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd1, kInstall, kWait));
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.RowTexts().size() == 3; }, kWait))
        << Joined(gui.RowTexts());
    EXPECT_EQ(gui.RowTexts(), (std::vector<std::wstring>{L"First name", L"Custom name", L"Last name"}));
    EXPECT_TRUE(gui.IsTicked(L"First name"));
    EXPECT_TRUE(gui.IsTicked(L"Last name")); // what the program ticked by default needs
    EXPECT_FALSE(gui.IsTicked(L"Custom name"));
    const std::wstring notInstalled = gui.RowStatus(L"Custom name");
    EXPECT_EQ(notInstalled, L"Not installed");
    const std::wstring sizeLine = gui.Status();
    EXPECT_EQ(sizeLine.rfind(L"Total size: ", 0), 0u) << KWideToUtf8(sizeLine);

    // The row's own link sets up that program alone, at once; the main run's buttons wait for it.
    HWND link = gui.RowControl(L"Custom name", IDC_PROGRAM_CUSTOM);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(GuiDriver::Text(link), L"Options");
    ASSERT_TRUE(GuiDriver::Click(link));
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.RowStatus(L"Custom name") == L"Installing..."; }, kRun))
        << KWideToUtf8(gui.RowStatus(L"Custom name"));
    ASSERT_TRUE(ktest::WaitUntil([&] { return run.program.Children().size() == 1; }, kWait));
    EXPECT_FALSE(Enabled(gui, CMainDlg::IdCmd1));
    EXPECT_FALSE(Enabled(gui, CMainDlg::IdBack));
    EXPECT_EQ(gui.RowStatus(L"First name"), notInstalled);
    // Another row's link does nothing while a setup runs.
    ASSERT_TRUE(GuiDriver::Click(gui.RowControl(L"Last name", IDC_PROGRAM_CUSTOM)));
    EXPECT_EQ(gui.RowStatus(L"Last name"), notInstalled);

    go.Set();
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.RowStatus(L"Custom name") == L"Installed"; }, kRun))
        << KWideToUtf8(gui.RowStatus(L"Custom name"));
    // Installed: no longer to be chosen; the main run's buttons come back.
    ASSERT_TRUE(ktest::WaitUntil(
        [&] { return Enabled(gui, CMainDlg::IdCmd1) && Enabled(gui, CMainDlg::IdBack); }, kWait))
        << Showing(gui);
    EXPECT_FALSE(gui.IsTicked(L"Custom name"));
    EXPECT_EQ(gui.Status(), sizeLine);
    EXPECT_TRUE(gui.MessageBoxes().empty()) << Showing(gui);
    EXPECT_TRUE(Installed(installs, L"Custom"));
    EXPECT_FALSE(Installed(installs, L"First"));
    EXPECT_FALSE(Installed(installs, L"Last"));

    // The main run: what is ticked, without the program already set up even when ticked again.
    ASSERT_TRUE(DeleteFileW((installs / L"Custom\\installed.txt").c_str()));
    EXPECT_TRUE(gui.IsTicked(L"Last name"));
    ASSERT_TRUE(gui.Tick(L"Custom name", true, kWait));
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd2, kFinish, kRun)) << Showing(gui);
    EXPECT_EQ(gui.RowTexts(IDC_PROGRAM_STATUS_PROGRESS),
              (std::vector<std::wstring>{L"Last name", L"First name"}))
        << Joined(gui.RowTexts(IDC_PROGRAM_STATUS_PROGRESS));
    EXPECT_EQ(gui.RowStatus(L"First name"), L"Installed");
    EXPECT_EQ(gui.RowStatus(L"Last name"), L"Installed");
    EXPECT_EQ(gui.Status(), L"Click Finish to close the installer.");
    ASSERT_TRUE(gui.Answer(kNo, kWait, kMediaPlayer)) << Showing(gui);
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd2));
    EXPECT_EQ(run.program.WaitExit(kWait), 0u) << Showing(gui);
    EXPECT_TRUE(Installed(installs, L"First"));
    EXPECT_TRUE(Installed(installs, L"Last"));
    EXPECT_FALSE(Installed(installs, L"Custom"));
    ktest::ClearInstalledVersions();
}

TEST(StartupProgram, WalkThroughCancelDuringADownload)
{
    ktest::DotnetGuard dotnet(true);
    ktest::UpdateSettingsGuard settings;
    // Every file trickles: the 4 MB package takes a minute.
    ktest::UpdateSite site(64 * 1024);
    site.Write(L"trickle.xml", site.WebProgram(L"Trickle", L"/big.bin", site.root / L"big.bin"), false);
    ktest::TempDir installs;
    ktest::StartupMedia media(MediumXml({Fixture(installs, L"Media")}, site.ServerElement(L"trickle.xml")));
    const std::wstring downloads =
        CKFileUtilities::ConcatPathname(CKHttpFileDownload::GetDefaultTargetFolder(), L"Trickle");
    const std::wstring part = downloads + L"\\big.bin.part";
    Started run(media);
    ASSERT_TRUE(run.AttachAndWalk(false, false));
    GuiDriver& gui = run.gui;
    ASSERT_TRUE(gui.Answer(kYes, kRun)) << Showing(gui);
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd1, kInstall, kRun)) << Showing(gui);
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.RowTexts().size() == 2; }, kWait))
        << Joined(gui.RowTexts());
    EXPECT_TRUE(gui.IsTicked(L"Trickle name"));
    EXPECT_FALSE(gui.IsTicked(L"Media name"));
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));

    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.RowStatus(L"Trickle name") == L"Downloading..."; }, kRun))
        << Showing(gui);
    ASSERT_TRUE(ktest::WaitUntil([&] { return CKFileUtilities::FileExists(part); }, kWait))
        << KWideToUtf8(part);
    // Closing the window is refused while the download runs.
    GuiDriver::Send(gui.Main(), WM_CLOSE);
    EXPECT_TRUE(IsWindowVisible(gui.Main()));
    EXPECT_EQ(gui.RowStatus(L"Trickle name"), L"Downloading...");

    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd2, kCancel, kWait));
    ASSERT_TRUE(ktest::WaitUntil([&] { return Enabled(gui, CMainDlg::IdCmd2); }, kWait));
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd2));
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.RowStatus(L"Trickle name") == L"Cancelled"; }, kWait))
        << Showing(gui);
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd2, kFinish, kWait)) << Showing(gui);
    EXPECT_EQ(gui.Status(), L"Click Finish to close the installer.");
    // No setup was running, so nothing to wait for: only the end's media player question.
    ASSERT_TRUE(gui.Answer(kNo, kWait, kMediaPlayer)) << Showing(gui);
    EXPECT_TRUE(gui.MessageBoxes().empty()) << Showing(gui);
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd2));
    EXPECT_EQ(run.program.WaitExit(kWait), 0u) << Showing(gui);

    // Nothing of the half-downloaded package is left, and nothing was installed.
    EXPECT_FALSE(CKFileUtilities::FileExists(part));
    EXPECT_FALSE(CKFileUtilities::FileExists(downloads + L"\\big.bin"));
    EXPECT_FALSE(Installed(site.installs, L"Trickle"));
    EXPECT_FALSE(Installed(installs, L"Media"));
}
