/*
 * Builds the media and drives the opening views that the walk-through tests share. A test turns
 * fixture programs into a configuration, starts the installer on a medium holding it, attaches to
 * the main window and walks to the program list. The walking steps report through gtest assertions
 * instead of return values, so AttachAndWalk and Started's destructor both ask gtest whether the
 * current test has failed. What a setup did is judged by the file it leaves on disk, not by what
 * the window says.
 */
#include "KWalkThrough.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KMainDlg.h"
#include "KStartupSequence.h"
#include "KLangSelViewIds.h"
#include "KTestSupport.h"
#include <cstdio>
#include <gtest/gtest.h>

namespace ktest::walk
{
// The header's extern declarations give these constants external linkage; without that include
// they would be private to this file and the other tests would not link.
const std::wstring kNext = L"Next", kContinue = L"Continue", kNo = L"No", kInstall = L"Install",
                   kFinish = L"Finish", kRemove = L"Remove", kCancel = L"Cancel", kYes = L"Yes",
                   kMediaPlayer = L"Windows Media Player";

// The brackets keep empty entries visible in a message: "a" and an empty text give [a][].
std::string Joined(const std::vector<std::wstring>& texts)
{
    std::wstring all;
    for (const std::wstring& t : texts)
        all += L"[" + t + L"]";
    return KWideToUtf8(all);
}

Prog Fixture(const TempDir& installs, const std::wstring& id, const std::wstring& how,
             const std::wstring& attrs, const std::wstring& body)
{
    Prog p{id, attrs, FixtureSetup(how, installs / id, L"installed-size=\"100\"")};
    p.versionAttrs = VersionValue(id);
    p.body = body;
    return p;
}

Prog RecordingFixture(const TempDir& installs, const std::wstring& id, const std::wstring& how,
                      const std::wstring& attrs, const std::wstring& body)
{
    // The space before installed-size separates it from the attributes that RecordingFixtureSetup
    // returns.
    Prog p{id, attrs, RecordingFixtureSetup(how, installs / id, id) + L" installed-size=\"100\""};
    p.versionAttrs = VersionValue(id);
    p.body = body;
    return p;
}

bool Installed(const TempDir& installs, const std::wstring& id)
{
    return CKFileUtilities::FileExists(installs / id + L"\\installed.txt");
}

std::string MediumXml(const std::vector<Prog>& programs, const std::wstring& top, bool arabic)
{
    std::wstring xml = SetupConfigXml(
        programs, L"<eulas><eula lang=\"en-uk\" path=\"docs\\eula_en.txt\"/>"
                  L"<eula lang=\"de\" path=\"docs\\eula_de.txt\"/>" +
                      std::wstring(arabic ? L"<eula lang=\"ar\" path=\"docs\\eula_ar.txt\"/>" : L"") +
                      L"</eulas>\n" + top);
    const std::wstring english = L"<language lang=\"en-uk\" lang-name=\"English\"/>";
    // Relies on SetupConfigXml writing the English element exactly as spelled above: when it isn't
    // found, replace throws std::out_of_range. The other languages go in directly after English.
    xml.replace(xml.find(english), english.size(),
                english + L"<language lang=\"de\" lang-name=\"Deutsch\"/>" +
                    (arabic
                         ? L"<language lang=\"ar\" lang-name=\"\x0627\x0644\x0639\x0631\x0628\x064A\x0629\"/>"
                         : L""));
    return KWideToUtf8(xml);
}

// The members initialise in the order they are declared: the command line needs log, and gui needs
// the id of the started program. An empty log tells the destructor that there is nothing to print.
Started::Started(const StartupMedia& media, const std::wstring& arguments, bool ownLog)
    : log(ownLog ? media.Path() + L"\\walk-run.log" : L""),
      program(KTEST_BUILT("CRInstaller2/CRInstaller2.exe"),
              ownLog ? L"/log \"" + log + L"\" " + arguments : arguments, media.Path()),
      gui(program.Id())
{
}

Started::~Started()
{
    if (log.empty() || !::testing::Test::HasFailure())
        return;
    // The end of what the run logged: what it was doing when the test gave up.
    const std::string bytes = ReadBytes(log);
    // The division drops an incomplete last character: 7 bytes give 3 characters of 2 bytes.
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    if (!text.empty() && text[0] == 0xFEFF)
        text.erase(0, 1);
    const size_t keep = 12000;
    // Cuts from the front, so 15000 characters lose their first 3000.
    if (text.size() > keep)
        text.erase(0, text.size() - keep);
    std::printf("--- the end of the program's log (%ls) ---\n%s\n--- end of the log ---\n", log.c_str(),
                KWideToUtf8(text).c_str());
}

// The process id keeps test processes running side by side from releasing each other's setups. The
// event is manual-reset and starts unset: once set it stays set, so a setup that begins to wait
// late still passes, and the destructor's second Set changes nothing.
GoEvent::GoEvent()
    : name(L"KWalkThroughGo_" + std::to_wstring(GetCurrentProcessId())),
      handle(CreateEventW(nullptr, TRUE, FALSE, name.c_str()))
{
}

bool Started::Attach()
{
    return program.Started() && gui.Attach(CKStartupSequence::MainWindowClass, seconds(60));
}

bool Started::AttachAndWalk(bool declineOnce, bool nwa)
{
    if (!Attach())
    {
        ADD_FAILURE() << "the main window did not show";
        return false;
    }
    WalkToTheSelection(gui, declineOnce, nwa);
    // A failed ASSERT in the walk only returns from the walk, so the result is read from gtest. An
    // earlier failure in the same test gives false too.
    return !::testing::Test::HasFailure();
}

// Returns right after accepting the last agreement, without waiting for the next view; the caller
// has to wait for what it expects there.
void WalkToTheSelection(GuiDriver& gui, bool declineOnce, bool nwa)
{
    HWND languages = gui.Find(IDC_LANG_SEL_LIST);
    ASSERT_NE(languages, nullptr) << "no language list";
    ASSERT_TRUE(GuiDriver::Choose(languages, L"English")) << Joined(GuiDriver::Items(languages));
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd1, kContinue, kWait)) << KWideToUtf8(gui.Text(CMainDlg::IdCmd1));
    EXPECT_EQ(gui.Status(), L"I accept the terms of the licence agreement");
    EXPECT_EQ(gui.Text(CMainDlg::IdCmd2), kNo);
    if (declineOnce)
    {
        // Declining asks first; Cancel keeps the licence on screen.
        ASSERT_TRUE(gui.Press(CMainDlg::IdCmd2));
        std::wstring question;
        ASSERT_TRUE(gui.Answer(kCancel, kWait, L"", &question));
        EXPECT_EQ(question, L"Decline");
        ASSERT_TRUE(
            ktest::WaitUntil([&] { return IsWindowEnabled(gui.Find(CMainDlg::IdCmd1)) != FALSE; }, kWait));
        EXPECT_EQ(gui.Text(CMainDlg::IdCmd1), kContinue);
        EXPECT_EQ(gui.Status(), L"I accept the terms of the licence agreement");
    }
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));
    if (nwa)
    {
        // Waits for the status text to change, so that the next press accepts the network
        // agreement and does not land on the licence.
        ASSERT_TRUE(ktest::WaitUntil(
            [&] { return gui.Status() == L"I accept the terms of the network agreement"; }, kWait))
            << KWideToUtf8(gui.Status());
        ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));
    }
}

std::string Showing(const GuiDriver& gui)
{
    std::wstring text = L"main window " + std::wstring(IsWindow(gui.Main()) ? L"open" : L"gone");
    text += L"; status: " + gui.Status();
    for (HWND box : gui.MessageBoxes())
        text += L"; box: " + GuiDriver::BoxText(box);
    return KWideToUtf8(text);
}
} // namespace ktest::walk
