// The real program walked with the keyboard alone, keys going through the platform's input queue
// as a keyboard's do: the language list, the licence scrolled, a row's custom installation from
// its link, a row ticked with the arrow keys and Space, the installation, Finish and the restart
// question.
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KMainDlg.h"
#include "KTestAccessible.h"
#include "KTestUpdateSettings.h"
#include "KTextView.h"
#include "KWalkThrough.h"
#include "KLangSelViewIds.h"
#include "KProgramViewIds.h"
#include <gtest/gtest.h>

using ktest::GuiDriver;
using ktest::Prog;
using namespace ktest::walk;

namespace
{
// The focused control's row title, when the focus is inside a program row.
std::wstring FocusedRow(const GuiDriver& gui)
{
    HWND focus = gui.Focus();
    return focus ? GuiDriver::Text(GetDlgItem(GetParent(focus), IDC_ROW_NAME)) : L"";
}

// Whether the whole of the window lies inside its parent's client area.
bool InsideParent(HWND wnd)
{
    RECT rc{}, parent{};
    GetWindowRect(wnd, &rc);
    GetClientRect(GetParent(wnd), &parent);
    MapWindowPoints(GetParent(wnd), nullptr, reinterpret_cast<POINT*>(&parent), 2);
    return rc.top >= parent.top && rc.bottom <= parent.bottom;
}

HWND ButtonOf(HWND box, const std::wstring& text)
{
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GuiDriver::Text(child) == text)
            return child;
    return nullptr;
}
} // namespace

TEST(StartupProgram, WalkThroughWithTheKeyboardAlone)
{
    // What a run records as installed goes, also after a failed run.
    struct Cleared
    {
        Cleared() { ktest::ClearInstalledVersions(); }
        ~Cleared() { ktest::ClearInstalledVersions(); }
    } cleared;
    ktest::DotnetGuard dotnet(true);
    ktest::UpdateSettingsGuard settings;
    ktest::TempDir installs;
    GoEvent go;
    std::vector<Prog> programs{RecordingFixture(installs, L"Custom", L"--wait " + go.name + L" 3010")};
    for (int i = 0; i < 9; ++i)
        programs.push_back(RecordingFixture(installs, L"P" + std::to_wstring(i)));
    ktest::StartupMedia media(MediumXml(programs, L""));
    // A licence longer than its view.
    std::string licence;
    for (int i = 0; i < 200; ++i)
        licence += "Clause " + std::to_string(i) + " of the licence.\r\n";
    ktest::WriteBytes(media / L"docs\\eula_en.txt", licence);
    Started run(media);
    ASSERT_TRUE(run.Attach());
    GuiDriver& gui = run.gui;

    // The language list: English chosen with the arrow keys, Enter for Next.
    HWND languages = gui.Find(IDC_LANG_SEL_LIST);
    ASSERT_TRUE(gui.TabTo(languages)) << "the language list is a tab stop";
    for (int i = 0; i < 3 && GuiDriver::Text(gui.Focus()) != L"" &&
                    SendMessageW(languages, LB_GETCURSEL, 0, 0) !=
                        SendMessageW(languages, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(L"English"));
         ++i)
        gui.Key(VK_UP);
    ASSERT_EQ(SendMessageW(languages, LB_GETCURSEL, 0, 0),
              SendMessageW(languages, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(L"English")));
    gui.Key(VK_RETURN);
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd1, kContinue, kWait)) << KWideToUtf8(gui.Text(CMainDlg::IdCmd1));

    // The licence: its text is reached with Tab and scrolled with Page Down.
    HWND text = gui.Find(CTextView::TextControlId);
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(gui.TabTo(text)) << "the licence text is a tab stop";
    for (int i = 0; i < 3; ++i)
        gui.Key(VK_PRIOR);
    EXPECT_EQ(SendMessageW(text, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    gui.Key(VK_NEXT);
    EXPECT_GT(SendMessageW(text, EM_GETFIRSTVISIBLELINE, 0, 0), 0)
        << SendMessageW(text, EM_GETLINECOUNT, 0, 0) << " lines";
    ASSERT_TRUE(gui.TabTo(gui.Find(CMainDlg::IdCmd1)));
    gui.Key(VK_SPACE);

    // The program list: the first box with Tab, the next rows with the arrow keys, each row
    // scrolled into sight as its box gets the focus.
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd1, kInstall, kWait)) << Showing(gui);
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.RowTexts().size() == 10; }, kWait))
        << Joined(gui.RowTexts());
    // A screen reader names each box by its program.
    {
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        EXPECT_EQ(ktest::AccessibleName(gui.RowCheck(L"P3 name")), L"P3 name");
        if (SUCCEEDED(com))
            CoUninitialize();
    }
    ASSERT_TRUE(gui.TabTo(gui.RowCheck(L"Custom name")));
    for (int i = 0; i < 8; ++i)
    {
        const std::wstring next = L"P" + std::to_wstring(i) + L" name";
        gui.Key(VK_DOWN);
        ASSERT_TRUE(ktest::WaitUntil([&] { return FocusedRow(gui) == next; }, kWait))
            << "Down moves to " << KWideToUtf8(next) << ", not " << KWideToUtf8(FocusedRow(gui));
    }
    EXPECT_TRUE(InsideParent(GetParent(gui.Focus()))) << "the focused row is scrolled into sight";
    gui.Key(VK_SPACE);
    EXPECT_TRUE(gui.IsTicked(L"P7 name"));
    gui.Key(VK_SPACE);
    EXPECT_FALSE(gui.IsTicked(L"P7 name"));
    gui.Key(VK_SPACE);
    EXPECT_TRUE(gui.IsTicked(L"P7 name"));
    gui.Key(VK_UP);
    EXPECT_TRUE(ktest::WaitUntil([&] { return FocusedRow(gui) == L"P6 name"; }, kWait))
        << KWideToUtf8(FocusedRow(gui));

    // The custom installation's link: Tab to it, Enter; the wizard is busy until it ends.
    HWND link = gui.RowControl(L"Custom name", IDC_PROGRAM_CUSTOM);
    ASSERT_TRUE(gui.TabTo(link, true)) << "the link is a tab stop";
    EXPECT_TRUE(InsideParent(GetParent(link)));
    gui.Key(VK_RETURN);
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.RowStatus(L"Custom name") == L"Installing..."; }, kRun))
        << KWideToUtf8(gui.RowStatus(L"Custom name"));
    gui.Key(VK_ESCAPE);
    gui.Key(VK_F4, true);
    EXPECT_TRUE(IsWindowVisible(gui.Main())) << "neither Escape nor Alt+F4 ends a running setup";
    EXPECT_FALSE(IsWindowEnabled(gui.Find(CMainDlg::IdCmd1)));
    go.Set();
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.RowStatus(L"Custom name") == L"Installed"; }, kRun));
    ASSERT_TRUE(
        ktest::WaitUntil([&] { return IsWindowEnabled(gui.Find(CMainDlg::IdCmd1)) != FALSE; }, kWait));

    // Install with Enter on its button; Finish with Enter.
    ASSERT_TRUE(gui.TabTo(gui.Find(CMainDlg::IdCmd1)));
    gui.Key(VK_RETURN);
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd2, kFinish, kRun)) << Showing(gui);
    HWND player = gui.WaitMessageBox(kMediaPlayer, kWait);
    if (player)
    {
        ASSERT_TRUE(gui.TabTo(ButtonOf(player, kNo)));
        gui.Key(VK_SPACE);
        ASSERT_TRUE(ktest::WaitUntil([&] { return !IsWindow(player); }, kWait));
    }
    ASSERT_TRUE(gui.TabTo(gui.Find(CMainDlg::IdCmd2)));
    gui.Key(VK_RETURN);
    // The custom installation's restart is asked for; No leaves it to the administrator: 3010.
    // Answered with the mouse: under Wine the question, opened while the main window goes away,
    // never becomes the active window, so keys still go to the window that went.
    ASSERT_TRUE(gui.Answer(kNo, kWait, L"Restart")) << Showing(gui);
    EXPECT_EQ(run.program.WaitExit(kWait), 3010u) << Showing(gui);
    EXPECT_TRUE(Installed(installs, L"Custom"));
    EXPECT_TRUE(Installed(installs, L"P7"));
    EXPECT_FALSE(Installed(installs, L"P6"));
}
