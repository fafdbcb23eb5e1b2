// The main window as the user meets it: the real dialog on a window thread of its own, driven by
// messages to its controls from the test thread, on a test medium with the demo skin.
#include "KDialogBase.h"
#include "KDriveScan.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KGdiHandle.h"
#include "KLanguageCodes.h"
#include "KMainDlg.h"
#include "KStartupIdle.h"
#include "KStartupSequence.h"
#include "KSubclassWnd.h"
#include "KTestWindows.h"
#include "KViewsFixture.h"
#include <atomic>
#include <commctrl.h>
#include <gtest/gtest.h>

using namespace ktest;

namespace
{
const auto kWait = std::chrono::seconds(60);

std::wstring Marker(const TempDir& installs, const std::wstring& id)
{
    return installs / id + L"\\installed.txt";
}

Prog Fixture(const TempDir& installs, const std::wstring& id, const std::wstring& attrs)
{
    Prog p{id, attrs, FixtureSetup(L"0 0", installs / id, L"installed-size=\"100\"")};
    p.versionAttrs = VersionValue(id);
    return p;
}

// A click that does not wait for what it starts (a modal box the click opens would block a sent one).
void Press(HWND button)
{
    ::PostMessageW(button, BM_CLICK, 0, 0);
}

// The main dialog on its own thread, with the demo skin and a medium made of the programs.
class MainWindow
{
public:
    explicit MainWindow(const std::vector<Prog>& programs, InstallMode mode = InstallMode::Install)
    {
        SetCurrentLanguageId(2057);
        CKStartupSequence::RegisterMainWindowClass();
        appearance = DemoAppearance();
        CKDialogBase::SetAppearance(appearance.get());
        // A medium has its licence; the demo's documents serve.
        std::wstring xml = ViewsConfigXml(programs);
        const std::wstring docs = DemoFolder() + L"\\docs\\";
        xml.insert(xml.find(L"<languages>"), L"<eulas><eula lang=\"en-uk\" path=\"" + docs +
                                                 L"eula_en.html\"/><eula lang=\"ar\" path=\"" + docs +
                                                 L"eula_ar.html\"/></eulas>\n");
        WriteBytes(dir / L"SetupConfig.xml", KWideToUtf8(xml));
        config.LoadBaseConfig(xml);
        config.AddProgramConfigs(xml, Media, true, L"");
        viewContext.appearance = appearance.get();
        viewContext.config = &config;
        thread = std::make_unique<WindowThread>([this, mode] {
            CMainDlg dialog(mode, config, viewContext);
            dialog.SetStartupLanguage(L"en-uk");
            dialog.GetFlow().SetSetupConfigPath(dir / L"SetupConfig.xml");
            dialog.GetFlow().SetFreeSpaceQuery([](wchar_t) { return uint64_t(1) << 40; });
            result = dialog.DoModal(nullptr);
            rebootRequired = dialog.GetFlow().IsRebootRequired();
        });
        hwnd = WaitForWindow(thread->Id(), kWait, L"CRIL Main Window");
    }

    ~MainWindow()
    {
        // Closed as a user closes it, answering whatever it asks on the way out.
        WaitUntil(
            [&] {
                if (hwnd && ::IsWindow(hwnd))
                    ::PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
                AnswerMessageBoxes();
                return thread->Done();
            },
            kWait);
        EXPECT_TRUE(thread->Done()) << "the main window did not close";
        thread.reset();
        CKDialogBase::SetAppearance(nullptr);
        ClearInstalledVersions();
    }

    std::wstring Text(const wchar_t* id) const
    {
        return appearance->GetSkin().GetString(id).value_or(std::wstring());
    }
    HWND Item(int id) const { return Control(hwnd, id); }
    bool WaitButtonText(int id, const wchar_t* stringId)
    {
        return WaitUntil([&] { return WindowText(Item(id)) == Text(stringId); }, kWait);
    }
    // Answers any message box of the window's thread with its first button.
    void AnswerMessageBoxes()
    {
        HWND box = WaitForWindow(thread->Id(), std::chrono::milliseconds(200), L"#32770");
        if (box && box != hwnd)
            if (HWND button = FindControl(box, L"Button"))
                Press(button);
    }

    TempDir dir;
    std::unique_ptr<CKDialogAppeareaceDef> appearance;
    CKInstallConfig config;
    // The views' context, as start-up hands it to the main dialog.
    CViewBase::Context viewContext;
    std::unique_ptr<WindowThread> thread;
    HWND hwnd = nullptr;
    INT_PTR result = -2;
    bool rebootRequired = false;
};

RECT InParent(HWND wnd)
{
    RECT rc = ScreenRect(wnd);
    ::MapWindowPoints(nullptr, ::GetParent(wnd), reinterpret_cast<POINT*>(&rc), 2);
    if (rc.left > rc.right)
        std::swap(rc.left, rc.right);
    return rc;
}
} // namespace

TEST(MainDlg, WalksFromTheLanguageViewToTheFinishedInstallation)
{
    TempDir installs;
    MainWindow w({Fixture(installs, L"Good", L"default=\"true\""), Fixture(installs, L"Spare", L"")});
    ASSERT_NE(w.hwnd, nullptr);
    ASSERT_TRUE(WaitShown(w.hwnd, kWait));
    EXPECT_EQ(WindowText(w.hwnd), w.Text(L"ids-app-name"));
    // The first view: the language list, the back button hidden, the status line in its place.
    HWND list = FindControl(w.hwnd, L"ListBox");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(HasVisibleStyle(list));
    EXPECT_FALSE(HasVisibleStyle(w.Item(CMainDlg::IdBack)));
    EXPECT_EQ(WindowText(w.Item(CMainDlg::IdCmd1)), w.Text(L"ids-next"));
    // Once the first view is drawn, work it did not need goes on: the installer library loads.
    EXPECT_EQ(::WaitForSingleObject(CKStartupIdle::GetEvent(), 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(WaitUntil([] { return ::GetModuleHandleW(L"msi.dll") != nullptr; }, kWait));
    // The window's tooltip, for the views' tools: its window waits for the first tool, and the
    // first view has none.
    auto hasTooltip = [&] {
        struct Find
        {
            HWND owner;
            bool found;
        } find{w.hwnd, false};
        ::EnumThreadWindows(
            w.thread->Id(),
            [](HWND wnd, LPARAM p) -> BOOL {
                auto* f = reinterpret_cast<Find*>(p);
                wchar_t name[64] = {};
                ::GetClassNameW(wnd, name, 64);
                // The balloon one: the caption's own tip is a plain one.
                if (_wcsicmp(name, L"tooltips_class32") == 0 && ::GetWindow(wnd, GW_OWNER) == f->owner &&
                    (::GetWindowLongW(wnd, GWL_STYLE) & TTS_BALLOON))
                    f->found = true;
                return !f->found;
            },
            reinterpret_cast<LPARAM>(&find));
        return find.found;
    };
    EXPECT_FALSE(hasTooltip());
    // The window's own icons, each in the system's size for its kind.
    auto iconWidth = [&](WPARAM kind) {
        HICON icon = reinterpret_cast<HICON>(::SendMessageW(w.hwnd, WM_GETICON, kind, 0));
        ICONINFO info{};
        if (!icon || !::GetIconInfo(icon, &info))
            return 0;
        KBitmapHandle colour(info.hbmColor), mask(info.hbmMask);
        BITMAP bitmap{};
        ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
        return int(bitmap.bmWidth);
    };
    EXPECT_EQ(iconWidth(ICON_BIG), ::GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(iconWidth(ICON_SMALL), ::GetSystemMetrics(SM_CXSMICON));
    // The drive list is made when it is first shown, on the program selection.
    EXPECT_EQ(w.Item(CMainDlg::IdDriveList), nullptr);

    // The button row: no text is cut, the template's gaps stay, the status line ends before it.
    const RECT cmd2 = InParent(w.Item(CMainDlg::IdCmd2));
    const RECT cmd1 = InParent(w.Item(CMainDlg::IdCmd1));
    const RECT back = InParent(w.Item(CMainDlg::IdBack));
    const RECT status = InParent(w.Item(CMainDlg::IdStatus));
    // The template's gaps: Back at 313, Next at 359 and Cancel at 405 dialog units, each 43 wide;
    // the platform rounds a control's place and width to pixels one by one.
    auto px = [&](int units) {
        RECT rc{units, 0, 0, 0};
        ::MapDialogRect(w.hwnd, &rc);
        return int(rc.left);
    };
    EXPECT_EQ(cmd1.left - back.right, px(359) - px(313) - px(43));
    EXPECT_EQ(cmd2.left - cmd1.right, px(405) - px(359) - px(43));
    EXPECT_GT(cmd2.left - cmd1.right, 0);
    EXPECT_EQ(status.right, back.left - ButtonBar::TrailingGap);

    // On to the program selection; the button says what it will do.
    for (int i = 0; i < 6 && WindowText(w.Item(CMainDlg::IdCmd1)) != w.Text(L"ids-install"); ++i)
    {
        Press(w.Item(CMainDlg::IdCmd1));
        w.AnswerMessageBoxes();
    }
    ASSERT_TRUE(w.WaitButtonText(CMainDlg::IdCmd1, L"ids-install"));
    EXPECT_TRUE(WaitUntil(hasTooltip, kWait)) << "the program rows' tips";
    // The drive list, scanned while the window was made: the program files' drive is chosen. It
    // sits in the template's place in the tab order, after its label.
    const CKDriveScan::Result drives = CKDriveScan::Scan();
    ASSERT_GE(drives.drives.size(), 2u) << "the prefix has its system drive and the root drive";
    HWND driveList = w.Item(CMainDlg::IdDriveList);
    ASSERT_NE(driveList, nullptr);
    EXPECT_TRUE(HasVisibleStyle(driveList));
    EXPECT_EQ(::GetWindow(w.Item(CMainDlg::IdDriveLabel), GW_HWNDNEXT), driveList);
    EXPECT_NE(CKSubclassWnd::FromHandle(driveList), nullptr) << "the skinned combo box";
    ASSERT_EQ(::SendMessageW(driveList, CB_GETCOUNT, 0, 0), LRESULT(drives.drives.size()));
    const LRESULT chosen = ::SendMessageW(driveList, CB_GETCURSEL, 0, 0);
    ASSERT_GE(chosen, 0);
    EXPECT_EQ(wchar_t(::SendMessageW(driveList, CB_GETITEMDATA, WPARAM(chosen), 0)), drives.preferred);
    EXPECT_TRUE(HasVisibleStyle(w.Item(CMainDlg::IdBack)));
    EXPECT_TRUE(::IsWindowEnabled(w.Item(CMainDlg::IdCmd1)));

    Press(w.Item(CMainDlg::IdCmd1));
    ASSERT_TRUE(WaitUntil(
        [&] {
            w.AnswerMessageBoxes();
            return WindowText(w.Item(CMainDlg::IdCmd2)) == w.Text(L"ids-finish");
        },
        std::chrono::seconds(180)))
        << KWideToUtf8(ProcessLogText());
    EXPECT_FALSE(HasVisibleStyle(w.Item(CMainDlg::IdBack)));
    EXPECT_TRUE(CKFileUtilities::FileExists(Marker(installs, L"Good")));
    EXPECT_FALSE(CKFileUtilities::FileExists(Marker(installs, L"Spare")));

    Press(w.Item(CMainDlg::IdCmd2));
    ASSERT_TRUE(WaitUntil(
        [&] {
            w.AnswerMessageBoxes();
            return w.thread->Done();
        },
        kWait));
    EXPECT_EQ(w.result, IDOK);
    EXPECT_FALSE(w.rebootRequired);
}

TEST(MainDlg, ChoosingArabicMirrorsTheWindowAndRightAlignsTheStatusLine)
{
    TempDir installs;
    MainWindow w({Fixture(installs, L"Good", L"default=\"true\"")});
    ASSERT_TRUE(WaitShown(w.hwnd, kWait));
    HWND list = FindControl(w.hwnd, L"ListBox");
    ASSERT_NE(list, nullptr);
    // The list holds the medium's languages the system can show; pick Arabic as a user would.
    int arabic = -1;
    const int count = int(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        std::wstring text(size_t(::SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, L'\0');
        text.resize(size_t(::SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(text.data()))));
        if (text == L"Arabic")
            arabic = i;
    }
    ASSERT_GE(arabic, 0) << "Arabic is not offered";
    ::SendMessageW(list, LB_SETCURSEL, WPARAM(arabic), 0);
    ::SendMessageW(::GetParent(list), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(list), LBN_SELCHANGE),
                   LPARAM(list));
    EXPECT_EQ(::GetWindowLongW(w.hwnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    Press(w.Item(CMainDlg::IdCmd1));

    ASSERT_TRUE(
        WaitUntil([&] { return (::GetWindowLongW(w.hwnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0; }, kWait));
    w.appearance->SetLanguage(L"ar");
    EXPECT_EQ(WindowText(w.hwnd), w.Text(L"ids-app-name"));
    EXPECT_EQ(::GetWindowLongW(w.Item(CMainDlg::IdStatus), GWL_STYLE) & SS_TYPEMASK, SS_RIGHT);
    EXPECT_NE(::GetWindowLongW(w.Item(CMainDlg::IdCmd1), GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    // In the mirrored window the first command button still ends the row on the reading side:
    // its logical place is unchanged, so it shows at the left.
    const RECT cmd1 = ScreenRect(w.Item(CMainDlg::IdCmd1));
    const RECT window = ScreenRect(w.hwnd);
    EXPECT_LT(cmd1.left - window.left, window.right - cmd1.right);

    // The drive list, made on the program selection after the change, turns as the controls made
    // with the window did: mirrored like its label, and on the label's reading side (its left).
    for (int i = 0; i < 6 && WindowText(w.Item(CMainDlg::IdCmd1)) != w.Text(L"ids-install"); ++i)
    {
        Press(w.Item(CMainDlg::IdCmd1));
        w.AnswerMessageBoxes();
    }
    ASSERT_TRUE(w.WaitButtonText(CMainDlg::IdCmd1, L"ids-install"));
    HWND label = w.Item(CMainDlg::IdDriveLabel);
    HWND drives = w.Item(CMainDlg::IdDriveList);
    ASSERT_NE(drives, nullptr);
    ASSERT_TRUE(HasVisibleStyle(drives));
    EXPECT_EQ(::GetWindowLongW(drives, GWL_EXSTYLE) & (WS_EX_LAYOUTRTL | WS_EX_RTLREADING),
              ::GetWindowLongW(label, GWL_EXSTYLE) & (WS_EX_LAYOUTRTL | WS_EX_RTLREADING));
    const RECT labelRect = ScreenRect(label), listRect = ScreenRect(drives);
    EXPECT_LE(listRect.right, labelRect.left);
    EXPECT_EQ(listRect.top, labelRect.top);
}

TEST(MainDlg, ASecondStartBringsTheMinimisedWindowBack)
{
    TempDir installs;
    MainWindow w({Fixture(installs, L"Good", L"default=\"true\"")});
    ASSERT_TRUE(WaitShown(w.hwnd, kWait));
    ::SendMessageW(w.hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitUntil([&] { return ::IsIconic(w.hwnd) != FALSE; }, kWait));
    ::SendMessageW(w.hwnd, WM_KBECOME_VISIBLE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsIconic(w.hwnd); }, kWait));
    EXPECT_EQ(::GetWindowLongW(w.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

TEST(MainDlg, WithoutAHelpFileTheThirdCaptionButtonIsAboutAndF1DoesNothing)
{
    TempDir installs;
    MainWindow w({Fixture(installs, L"Good", L"default=\"true\"")});
    ASSERT_TRUE(WaitShown(w.hwnd, kWait));
    CMainDlg* dialog = CMainDlg::FromWindow(w.hwnd);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->GetHelpFile().empty());
    EXPECT_TRUE(dialog->IsThirdCaptionButtonAbout());
    ::SendMessageW(w.hwnd, WM_COMMAND, IDHELP, 0);
    // Nothing opened: the thread has no other top-level window.
    EXPECT_EQ(WaitForWindow(w.thread->Id(), std::chrono::milliseconds(300), L"HH Parent"), nullptr);
    EXPECT_TRUE(::IsWindowVisible(w.hwnd));
}

TEST(MainDlg, TheAboutButtonsPictureShowsTheCaptionThroughItsTransparentCorners)
{
    TempDir installs;
    MainWindow w({Fixture(installs, L"Good", L"default=\"true\"")});
    ASSERT_TRUE(WaitShown(w.hwnd, kWait));
    CMainDlg* dialog = CMainDlg::FromWindow(w.hwnd);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->IsThirdCaptionButtonAbout());
    const RECT button = dialog->GetCaption().GetButtonRect(CKCustomCaption::Help);
    ASSERT_LT(button.left, button.right);
    // The window's thread has painted by the time it answers.
    ::SendMessageW(w.hwnd, WM_NULL, 0, 0);
    KWindowDC dc(w.hwnd, true);
    ASSERT_NE(dc.get(), nullptr);
    int black = 0;
    for (int y = button.top; y < button.bottom; ++y)
        for (int x = button.left; x < button.right; ++x)
            if (::GetPixel(dc.get(), x, y) == RGB(0, 0, 0))
                ++black;
    EXPECT_EQ(black, 0);
}

namespace
{
CMainDlg* g_waitTarget = nullptr; // the timer below has no context of its own

void CALLBACK CloseWaitAsTheCheckDoes(HWND, UINT, UINT_PTR id, DWORD) noexcept
{
    ::KillTimer(nullptr, id);
    g_waitTarget->CloseWaitDialog(-1);
}
} // namespace

TEST(MainDlg, EachWaitDialogEndsWithItsOwnResult)
{
    SetCurrentLanguageId(2057);
    auto appearance = DemoAppearance();
    CKDialogBase::SetAppearance(appearance.get());
    CKInstallConfig config;
    config.LoadBaseConfig(ViewsConfigXml({}));
    CViewBase::Context viewContext;
    viewContext.appearance = appearance.get();
    viewContext.config = &config;
    std::atomic<int> first{-100}, second{-100}, third{-100};
    WindowThread thread([&] {
        CMainDlg dialog(InstallMode::Install, config, viewContext);
        g_waitTarget = &dialog;
        // A check that finishes closes its dialog with its own result.
        ::SetTimer(nullptr, 0, 200, CloseWaitAsTheCheckDoes);
        first = dialog.RunWaitDialog(L"Checking", L"Please wait", L"Cancel");
        // The next one is cancelled by the user: a cancel, whatever the last one ended with.
        second = dialog.RunWaitDialog(L"Checking", L"Please wait", L"Cancel");
        // A close asked for before it opens ends it at once with that result.
        dialog.CloseWaitDialog(-1);
        third = dialog.RunWaitDialog(L"Checking", L"Please wait", L"Cancel");
        g_waitTarget = nullptr;
    });
    ASSERT_TRUE(WaitUntil([&] { return first != -100; }, kWait));
    HWND wait = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            wait = WaitForWindow(thread.Id(), std::chrono::milliseconds(100), L"#32770");
            return wait && ::IsWindowVisible(wait);
        },
        kWait));
    Press(::GetDlgItem(wait, IDOK));
    EXPECT_TRUE(thread.WaitDone(kWait));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, IDCANCEL);
    EXPECT_EQ(third, -1);
    CKDialogBase::SetAppearance(nullptr);
}
