// The wizard's views, buttons, dependency selection, conflicts and free space, without running setups.
#include "KFormat.h"
#include "KWizardMedia.h"
#include <gtest/gtest.h>

using ktest::Prog;
using ktest::Wizard;
using B = CWizardWindow;

namespace
{
// A setup that is never run by these tests.
std::wstring NoSetup()
{
    return L"path=\"none.exe\" type=\"exe\" installed-size=\"1000\"";
}

Prog P(const std::wstring& id, const std::wstring& attrs = L"", const std::wstring& body = L"")
{
    Prog p{id, attrs, NoSetup()};
    p.versionAttrs = ktest::VersionValue(id);
    p.body = body;
    return p;
}

const std::wstring kDocs = L"<eulas><eula lang=\"en-uk\" path=\"eula.html\"/></eulas>"
                           L"<nwas><nwa lang=\"en-uk\" path=\"nwa.html\"/></nwas>"
                           L"<welcomes><welcome lang=\"en-uk\" path=\"welcome.html\"/></welcomes>";
const std::wstring kEulaOnly = L"<eulas><eula lang=\"en-uk\" path=\"eula.html\"/></eulas>";
} // namespace

TEST(CWizardFlow, InteractiveViewsButtonsAndTexts)
{
    Wizard w(ktest::SetupConfigXml({P(L"A", L"default=\"true\"")}, kDocs));
    w.Flow().Start();
    EXPECT_EQ(w.window.view, WizardView::Language);
    EXPECT_EQ(w.window.title, L"ids-app-name");
    EXPECT_EQ(w.window.texts[B::Cmd1], L"ids-next");
    EXPECT_EQ(w.window.texts[B::Cmd2], L"ids-cancel");
    EXPECT_FALSE(w.window.visible[B::Back]);

    struct Step
    {
        WizardView view;
        int cmd1, cmd2;
        const wchar_t *text1, *text2, *status;
    } steps[] = {
        {WizardView::Welcome, 11, 7, L"ids-next", L"ids-cancel", L"ids-copyright"},
        {WizardView::Licence, 12, 8, L"ids-yes-forward", L"ids-no", L"ids-accept-eula"},
        {WizardView::Nwa, 13, 14, L"ids-yes-forward", L"ids-no", L"ids-accept-nwa"},
        {WizardView::Selection, 15, 7, L"ids-install", L"ids-cancel", nullptr},
    };
    for (const Step& s : steps)
    {
        w.Flow().OnButton1();
        EXPECT_EQ(w.window.view, s.view);
        EXPECT_EQ(w.Flow().GetActiveView(), s.view);
        EXPECT_EQ(w.Flow().GetCmd1(), s.cmd1) << int(s.view);
        EXPECT_EQ(w.Flow().GetCmd2(), s.cmd2) << int(s.view);
        EXPECT_EQ(w.window.texts[B::Cmd1], s.text1) << int(s.view);
        EXPECT_EQ(w.window.texts[B::Cmd2], s.text2) << int(s.view);
        if (s.status)
        {
            EXPECT_EQ(w.window.status, s.status) << int(s.view);
        }
        EXPECT_TRUE(w.window.visible[B::Back]) << int(s.view);
        EXPECT_TRUE(w.window.enabled[B::Cmd2]) << int(s.view);
    }
    EXPECT_TRUE(w.window.Logged(L"document welcome.html"));
    EXPECT_TRUE(w.window.Logged(L"document eula.html"));
    EXPECT_TRUE(w.window.Logged(L"document nwa.html"));
    EXPECT_TRUE(w.Flow().IsNWAAccepted());
    // The size line: one checked program of 1000 bytes, the "\n" of the skin made a line feed.
    EXPECT_EQ(w.window.status.substr(0, 5), L"size ");
    EXPECT_NE(w.window.status.find(L"\nfree"), std::wstring::npos);
    EXPECT_FALSE(w.window.statusWarning);
    EXPECT_TRUE(w.window.enabled[B::Cmd1]);

    // Back: 5 -> NWA (12), 4 -> licence (11), 3 -> welcome (10), 2 -> language (9).
    for (WizardView expected :
         {WizardView::Nwa, WizardView::Licence, WizardView::Welcome, WizardView::Language})
    {
        w.Flow().OnButtonBack();
        EXPECT_EQ(w.window.view, expected);
        EXPECT_EQ(w.window.defaultButton, B::Cmd1);
    }
    EXPECT_EQ(w.Flow().GetCmd1(), 10);
    EXPECT_FALSE(w.window.visible[B::Back]);
    w.Flow().OnButtonBack(); // hidden: nothing
    EXPECT_EQ(w.window.view, WizardView::Language);
    EXPECT_EQ(w.window.log[w.window.log.size() - 2], L"language en-uk"); // the start-up language again

    // Declining the NWA still reaches the selection, without the acceptance.
    w.Flow().OnButton1();
    w.Flow().OnButton1();
    w.Flow().OnButton1();
    w.Flow().OnButton2();
    EXPECT_EQ(w.window.view, WizardView::Selection);
    EXPECT_FALSE(w.Flow().IsNWAAccepted());
    w.Flow().OnButton2(); // cancel
    EXPECT_TRUE(w.window.ended);
    EXPECT_EQ(w.window.endResult, IDCANCEL);
    EXPECT_EQ(w.Count(L"unexpected"), 0);
}

TEST(CWizardFlow, WithoutWelcomeAndNwaTheLicenceLeadsStraightOn)
{
    Wizard w(ktest::SetupConfigXml({P(L"A", L"default=\"true\"")}, kEulaOnly));
    w.Flow().Start();
    w.Flow().OnButton1();
    EXPECT_EQ(w.window.view, WizardView::Licence); // no welcome
    w.Flow().OnButtonBack();                       // command 10 falls through to 11
    EXPECT_EQ(w.window.view, WizardView::Licence);
    EXPECT_EQ(w.Flow().GetCmd1(), 12);

    // Declining: Cancel in the confirmation stays, OK ends.
    w.window.answers = {B::AnswerCancel};
    w.Flow().OnButton2();
    EXPECT_FALSE(w.window.ended);
    EXPECT_EQ(w.window.view, WizardView::Licence);
    EXPECT_EQ(w.window.messageBoxes.back(), L"ids-cancel-eula||1|0");

    w.Flow().OnButton1(); // accepted: no NWA text, so on to the selection with it accepted
    EXPECT_EQ(w.window.view, WizardView::Selection);
    EXPECT_TRUE(w.Flow().IsNWAAccepted());
    w.Flow().OnButtonBack(); // to the licence, and the selection view goes
    EXPECT_EQ(w.window.view, WizardView::Licence);
    EXPECT_EQ(w.Flow().GetSelection(), nullptr);
    EXPECT_TRUE(w.window.Logged(L"destroy-selection"));

    w.window.answers = {B::AnswerOk};
    w.Flow().OnButton2();
    EXPECT_TRUE(w.window.ended);
    EXPECT_EQ(w.window.endResult, IDCANCEL);
}

TEST(CWizardFlow, CheckingAndUncheckingFollowsDependencies)
{
    // A needs B (which needs C) and brings D; E needs C and is always installed; G needs H, which
    // is already installed in a newer version.
    const std::wstring dependsOnC = L"<dependencies><depend-on id=\"c\"/></dependencies>";
    Wizard w(ktest::SetupConfigXml(
        {P(L"A", L"",
           L"<dependencies><depend-on id=\"B\"/><bundle id=\"D\"/><depend-on id=\"Gone\"/></dependencies>"),
         P(L"B", L"", dependsOnC), P(L"C"), P(L"D"), P(L"E", L"default=\"always\"", dependsOnC),
         P(L"G", L"", L"<dependencies><depend-on id=\"H\"/></dependencies>"), P(L"H")},
        kEulaOnly));
    ktest::SetInstalledVersion(L"H", L"2.0");
    w.Flow().Start();
    w.ToSelection();
    ASSERT_EQ(w.window.view, WizardView::Selection);
    // E is always checked, and brings C with it.
    EXPECT_TRUE(w.Row(L"E")->IsChecked());
    EXPECT_FALSE(w.Row(L"E")->IsCheckEnabled());
    EXPECT_TRUE(w.Row(L"C")->IsChecked());
    EXPECT_FALSE(w.Row(L"A")->IsChecked());

    w.Click(L"A", true);
    for (const wchar_t* id : {L"A", L"B", L"C", L"D"})
        EXPECT_TRUE(w.Row(id)->IsChecked()) << id;
    EXPECT_TRUE(ktest::ProcessLogText().find(L"Program A needs Gone, which is not offered") !=
                std::wstring::npos);

    // Unchecking C unchecks its direct dependants only; E stays, being "always".
    w.Click(L"C", false);
    EXPECT_FALSE(w.Row(L"B")->IsChecked());
    EXPECT_TRUE(w.Row(L"A")->IsChecked());
    EXPECT_TRUE(w.Row(L"E")->IsChecked());

    // H is installed in a newer version: it stays unchecked and out of the run list.
    w.Click(L"G", true);
    EXPECT_FALSE(w.Row(L"H")->IsChecked());
    EXPECT_FALSE(w.Row(L"H")->IsVisibleProgram());

    // The run list: what a program depends on before it (also when unchecked), bundles after it.
    w.freeSpace = 0; // stops command 15 before anything is started
    w.window.answers = {B::AnswerOk};
    w.Flow().OnButton1();
    EXPECT_EQ(w.window.messageBoxes.back(),
              L"ids-target-drive-disk-space|ids-target-drive-disk-space-capt|0|16");
    EXPECT_EQ(w.window.view, WizardView::Selection);
    EXPECT_FALSE(w.Flow().IsInstallationStarted());
}

TEST(CWizardFlow, RunListPutsDependenciesFirstAndBundlesAfter)
{
    const std::wstring dependsOnC = L"<dependencies><depend-on id=\"C\"/></dependencies>";
    Wizard w(ktest::SetupConfigXml(
        {P(L"A", L"", L"<dependencies><depend-on id=\"B\"/><bundle id=\"D\"/></dependencies>"),
         P(L"B", L"", dependsOnC), P(L"C"), P(L"D"),
         P(L"X", L"", L"<dependencies><depend-on id=\"Y\"/></dependencies>"),
         P(L"Y", L"", L"<dependencies><depend-on id=\"X\"/></dependencies>"), P(L"Z")},
        kEulaOnly));
    w.Flow().Start();
    w.ToSelection();
    w.Click(L"A", true);
    w.Click(L"C", false); // unchecked, yet A still needs it
    w.Click(L"X", true);  // a cycle: each program once
    auto& flow = w.Flow();
    ASSERT_TRUE(flow.PrepareRunningProgramsList(false));
    EXPECT_EQ(w.RunListIds(), (std::vector<std::wstring>{L"C", L"B", L"A", L"D", L"Y", L"X"}));
    EXPECT_EQ(w.Flow().GetInstaller().GetProgramConfigIndexByID(L"C"), 0);
    EXPECT_EQ(w.Flow().GetInstaller().GetProgramConfigIndexByID(L"X"), 5);
    w.Flow().GetInstaller().ClearProgramConfigs();

    // Nothing checked: no run list, and the install button is off.
    for (const wchar_t* id : {L"A", L"B", L"C", L"D", L"X", L"Y"})
        w.Row(id)->SetChecked(false);
    w.Flow().UpdateInstallButtonState();
    EXPECT_FALSE(w.window.enabled[B::Cmd1]);
    EXPECT_FALSE(flow.PrepareRunningProgramsList(false));
}

TEST(CWizardFlow, MissingDependenciesAreToldWithoutEverWaitingInAnUnattendedRun)
{
    for (bool unattended : {false, true})
    {
        // A and B both need Gone (told once per pair); A's default selection brings it in.
        Wizard w(ktest::SetupConfigXml(
            {P(L"A", L"default=\"true\"",
               L"<dependencies><depend-on id=\"Gone\"/><depend-on id=\"B\"/><depend-on id=\"Gone\"/>"
               L"</dependencies>"),
             P(L"B", L"", L"<dependencies><depend-on id=\"Gone\"/></dependencies>")},
            kEulaOnly));
        w.Flow().Start();
        w.ToSelection();
        w.Flow().SetUnattended(unattended);
        w.window.answers = {B::AnswerOk, B::AnswerOk};
        ASSERT_TRUE(w.Flow().PrepareRunningProgramsList(false)) << unattended;
        EXPECT_EQ(w.RunListIds(), (std::vector<std::wstring>{L"B", L"A"})) << unattended;
        if (unattended)
        {
            EXPECT_TRUE(w.window.messageBoxes.empty());
            EXPECT_EQ(w.window.status, L"A name lacks Gone B name lacks Gone");
            EXPECT_TRUE(w.window.statusWarning);
        }
        else
            EXPECT_EQ(w.window.messageBoxes,
                      (std::vector<std::wstring>{L"A name lacks Gone|ids-missing-dependency-capt|0|48",
                                                 L"B name lacks Gone|ids-missing-dependency-capt|0|48"}));
        EXPECT_EQ(w.Count(L"unexpected"), 0) << unattended;
        w.Flow().GetInstaller().ClearProgramConfigs();
    }
}

TEST(CWizardFlow, ConflictsCountInstalledVersionsFromMinimumUpToMaximum)
{
    struct Case
    {
        const wchar_t* installed;
        bool conflict;
    } cases[] = {{L"", false},   {L"0.9", false}, {L"1.0", true},
                 {L"1.5", true}, {L"2.0", false}, {L"2.1", false}};
    for (const Case& c : cases)
    {
        Wizard w(ktest::SetupConfigXml(
            {P(L"P", L"default=\"true\"",
               L"<conflicts><conflict id=\"Q\" min-version=\"1.0\" max-version=\"2.0\"/></conflicts>"),
             P(L"Q")},
            kEulaOnly));
        if (*c.installed)
            ktest::SetInstalledVersion(L"Q", c.installed);
        w.Flow().Start();
        w.ToSelection();
        if (c.conflict)
            w.window.answers = {B::AnswerOk};
        auto& flow = w.Flow();
        EXPECT_EQ(flow.PrepareRunningProgramsList(false), !c.conflict) << c.installed;
        if (c.conflict)
        {
            EXPECT_EQ(w.window.messageBoxes.back(),
                      L"Q name stops P name|ids-uninstall-conflicting-capt|0|16");
        }
        EXPECT_EQ(w.Count(L"unexpected"), 0) << c.installed;
        w.Flow().GetInstaller().ClearProgramConfigs();
    }
}

TEST(CWizardFlow, FreeSpaceAndLanguagesDecideTheInstallButton)
{
    Prog noLanguage = P(L"N");
    noLanguage.languages = L"xx-aa yy-bb"; // two setup languages, neither known to the system
    Wizard w(ktest::SetupConfigXml({P(L"A", L"default=\"true\""), P(L"B", L"default=\"true\""), noLanguage},
                                   kEulaOnly));
    w.freeSpace = 2000; // exactly the size of A and B
    w.Flow().Start();
    w.ToSelection();
    EXPECT_EQ(w.Flow().GetInstSize(), 2000u);
    EXPECT_TRUE(w.window.statusWarning);
    EXPECT_TRUE(w.window.enabled[B::Cmd1]);
    w.window.answers = {B::AnswerOk};
    w.Flow().OnButton1();
    EXPECT_EQ(w.window.messageBoxes.size(), 1u);
    EXPECT_EQ(w.window.view, WizardView::Selection);

    w.freeSpace = 2001;
    w.Flow().OnDriveChanged();
    EXPECT_FALSE(w.window.statusWarning);

    // A checked program without a setup language keeps the button off.
    EXPECT_TRUE(w.Row(L"N")->GetSelectedLanguage().empty());
    w.Click(L"N", true);
    EXPECT_FALSE(w.window.enabled[B::Cmd1]);
    w.Click(L"N", false);
    EXPECT_TRUE(w.window.enabled[B::Cmd1]);
}

TEST(CWizardFlow, LauncherSetupReceivesTheUpdateServerAddress)
{
    const std::wstring top =
        kEulaOnly + L"<updateserver configurl=\"http://127.0.0.1:9/cfg/internetupdate20.xml\"/>";
    for (const wchar_t* override : {L"", L"http://127.0.0.1:9/other/update.xml"})
    {
        Wizard w(ktest::SetupConfigXml({P(L"cr-launcher", L"default=\"true\""), P(L"A", L"default=\"true\"")},
                                       top));
        w.Flow().SetURLOverride(override);
        w.window.answers = {B::AnswerNo}; // no update check now
        w.Flow().Start();
        w.ToSelection();
        ASSERT_TRUE(w.Flow().PrepareRunningProgramsList(false));
        const CKProgramConfig::ArgPatterns* patterns = w.Row(L"cr-launcher")->GetConfig()->GetArgPatterns();
        ASSERT_NE(patterns, nullptr);
        const std::wstring expected = *override ? override : L"http://127.0.0.1:9/cfg/internetupdate20.xml";
        EXPECT_EQ(*patterns, (CKProgramConfig::ArgPatterns{{L"[URL]", expected}}));
        EXPECT_EQ(w.Row(L"A")->GetConfig()->GetArgPatterns(), nullptr);
        EXPECT_EQ(w.window.messageBoxes.front(), L"ids-check-net|ids-check-net-capt|4|32");
        w.Flow().GetInstaller().ClearProgramConfigs();
    }
}
