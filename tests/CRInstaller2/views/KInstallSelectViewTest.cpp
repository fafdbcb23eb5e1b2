#include "KCustomDrawToolTip.h"
#include "KFileUtilities.h"
#include "KInstallSelectView.h"
#include "KSoftwareInstallerUI.h"
#include "KProgCSuiteView.h"
#include "KProgramConfig.h"
#include "KProgramListView.h"
#include "KProgramRow.h"
#include "KProgramTitleView.h"
#include "KProgramView.h"
#include "KFormat.h"
#include "KViewsFixture.h"
#include "KProgramViewIds.h"
#include <commctrl.h>
#include <gtest/gtest.h>

using namespace ktest;

namespace
{
Prog In(const std::wstring& id, const std::wstring& category, const std::wstring& attrs = L"",
        const std::wstring& body = L"")
{
    Prog p(id, attrs);
    p.category = category;
    p.body = body;
    p.versionAttrs = VersionValue(id);
    return p;
}

// The selection view over the wizard's rows, in a host window.
struct Selection
{
    explicit Selection(const std::vector<Prog>& programs, InstallMode mode = InstallMode::Install,
                       bool withTooltip = false)
        : wizard(ViewsConfigXml(programs), mode), appearance(DemoAppearance()),
          views(appearance.get(), &wizard.Flow(), &wizard.window, host.Hwnd())
    {
        if (withTooltip)
        {
            tooltip = std::make_unique<CKCustomDrawToolTip>();
            tooltip->Create(host.Hwnd());
            views.context.tooltip = tooltip.get();
        }
        wizard.ToSelection();
        view = std::make_unique<CInstallSelectView>(views.context, mode == InstallMode::Uninstall);
        view->SetInstallConfig(&wizard.config);
        view->Create(host.Hwnd());
        ::SetWindowPos(view->GetHwnd(), nullptr, 0, 0, 700, 360, SWP_NOZORDER | SWP_SHOWWINDOW);
        view->Init();
        PumpFor(50);
    }

    std::vector<std::wstring> ShownIds() const
    {
        std::vector<std::wstring> ids;
        CProgramListView* list = view->GetList();
        for (int i = 0; i < list->GetCount(); ++i)
            if (IsShown(list->GetPV(i)->GetHwnd()))
                ids.push_back(list->GetPV(i)->GetCurrentConfig()->GetProgramID());
        return ids;
    }

    Wizard wizard;
    ViewHost host;
    std::unique_ptr<CKDialogAppeareaceDef> appearance;
    ViewContext views;
    std::unique_ptr<CKCustomDrawToolTip> tooltip;
    std::unique_ptr<CInstallSelectView> view;
};

// A click on a control, as the mouse sends it.
void ClickAt(HWND control)
{
    ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    ::PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
}

int Top(HWND wnd)
{
    RECT r{};
    ::GetWindowRect(wnd, &r);
    return r.top;
}
} // namespace

TEST(InstallSelectView, RowsTitlesAndDefaultsFollowTheConfiguration)
{
    SetInstalledVersion(L"Current", L"1.0");
    SetInstalledVersion(L"Older", L"0.5");
    Selection s({In(L"Alpha", L"apps", L"default=\"true\""), In(L"Hidden", L"quiet", L"hidden=\"true\""),
                 In(L"Current", L"apps"), In(L"Older", L"tools"), In(L"Beta", L"tools"),
                 In(L"cr-launcher", L"apps")});
    CProgramListView* list = s.view->GetList();

    // Rows in category order; the up-to-date, hidden and launcher programs have rows but are not shown.
    EXPECT_EQ(list->GetCount(), 6);
    EXPECT_EQ(s.ShownIds(), (std::vector<std::wstring>{L"Alpha", L"Older", L"Beta"}));
    // The launcher is not up to date, so it counts as visible beside the three rows.
    EXPECT_EQ(list->GetVisibleCount(), 4);

    // One title per category with a shown row: "quiet" has none; the column titles only on the first.
    ASSERT_EQ(list->GetTitleCount(), 2);
    EXPECT_EQ(list->GetTitle(0)->GetText(), L"Apps");
    EXPECT_EQ(list->GetTitle(1)->GetText(), L"Tools");
    EXPECT_TRUE(IsShown(::GetDlgItem(list->GetTitle(0)->GetHwnd(), IDC_ROW_STATUS)));
    EXPECT_FALSE(IsShown(::GetDlgItem(list->GetTitle(1)->GetHwnd(), IDC_ROW_STATUS)));
    // Each title stands right above its category's first row.
    const int titleBottom = Top(list->GetTitle(1)->GetHwnd()) + [&] {
        RECT r{};
        ::GetWindowRect(list->GetTitle(1)->GetHwnd(), &r);
        return int(r.bottom - r.top);
    }();
    EXPECT_EQ(titleBottom, Top(s.view->GetRowView(L"Older")->GetHwnd()));
    EXPECT_LT(Top(s.view->GetRowView(L"Alpha")->GetHwnd()), Top(list->GetTitle(1)->GetHwnd()));

    // Defaults: "true" is checked, an older installed version is checked, the rest is not.
    EXPECT_TRUE(s.view->GetRowView(L"Alpha")->GetCheck());
    EXPECT_TRUE(s.view->GetRowView(L"Older")->GetCheck());
    EXPECT_FALSE(s.view->GetRowView(L"Beta")->GetCheck());

    // The launcher gets the header row instead.
    ASSERT_NE(s.view->GetHeader(), nullptr);
    EXPECT_TRUE(IsShown(s.view->GetHeader()->GetHwnd()));

    // The installed states read by the wizard show in the rows.
    EXPECT_EQ(WindowText(::GetDlgItem(s.view->GetRowView(L"Older")->GetHwnd(), IDC_ROW_STATUS)),
              L"Installed");
    EXPECT_TRUE(IsShown(::GetDlgItem(s.view->GetRowView(L"Older")->GetHwnd(), IDC_PROGRAM_UPDATE)));
    EXPECT_FALSE(IsShown(::GetDlgItem(s.view->GetRowView(L"Beta")->GetHwnd(), IDC_PROGRAM_UPDATE)));
    EXPECT_EQ(WindowText(::GetDlgItem(s.view->GetRowView(L"Beta")->GetHwnd(), IDC_ROW_NAME)), L"Beta name");
    EXPECT_TRUE(s.views.errors.empty()) << KWideToUtf8(s.views.errors.front());
}

TEST(InstallSelectView, ClickingACheckBoxChecksWhatTheProgramNeeds)
{
    Selection s({In(L"Alpha", L"apps", L"", L"<dependencies><depend-on id=\"Beta\"/></dependencies>"),
                 In(L"Beta", L"tools")});
    CProgramView* alpha = s.view->GetRowView(L"Alpha");
    CProgramView* beta = s.view->GetRowView(L"Beta");
    ASSERT_FALSE(alpha->GetCheck());
    ASSERT_FALSE(beta->GetCheck());
    s.wizard.window.status.clear();

    ::SendMessageW(::GetDlgItem(alpha->GetHwnd(), IDC_ROW_CHECK), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return beta->GetCheck(); }, std::chrono::seconds(3)));
    EXPECT_TRUE(alpha->GetCheck());
    EXPECT_TRUE(s.wizard.Row(L"Beta")->IsChecked());
    // The status line shows the size, and the install button can be pressed.
    EXPECT_NE(s.wizard.window.status.find(L"size"), std::wstring::npos)
        << KWideToUtf8(s.wizard.window.status);
    EXPECT_TRUE(s.wizard.window.enabled[CWizardWindow::Cmd1]);

    // Unchecking what the other needs unchecks the other.
    ::SendMessageW(::GetDlgItem(beta->GetHwnd(), IDC_ROW_CHECK), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !alpha->GetCheck(); }, std::chrono::seconds(3)));
    EXPECT_FALSE(s.wizard.window.enabled[CWizardWindow::Cmd1]);
}

TEST(InstallSelectView, SetupLanguageListOffersTheProgramsLanguagesWithTheDefault)
{
    Prog several = In(L"Multi", L"apps");
    several.languages = L"de en-us";
    Prog single = In(L"Single", L"apps");
    single.languages = L"de";
    Prog own = In(L"Own", L"apps");
    own.languages = L"de en-uk";
    Selection s({several, single, own});

    CProgramView* multi = s.view->GetRowView(L"Multi");
    ASSERT_TRUE(multi->IsLanguageListShown());
    EXPECT_EQ(multi->GetListedLanguages(), (std::vector<std::wstring>{L"de", L"en-us"}));
    HWND combo = ::GetDlgItem(multi->GetHwnd(), IDC_PROGRAM_LANG_COMBO);
    // The default shares its first two letters with the user-interface language.
    EXPECT_EQ(::SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(multi->GetRow().GetSelectedLanguage(), L"en-us");
    multi->SelectLanguage(0);
    EXPECT_EQ(multi->GetRow().GetSelectedLanguage(), L"de");
    EXPECT_EQ(multi->GetCurrentConfig()->GetSetupLanguage(), L"de");

    // One language, or the user-interface language among them: a text instead of the list.
    for (const wchar_t* id : {L"Single", L"Own"})
    {
        CProgramView* row = s.view->GetRowView(id);
        EXPECT_FALSE(row->IsLanguageListShown()) << KWideToUtf8(id);
        EXPECT_TRUE(IsShown(::GetDlgItem(row->GetHwnd(), IDC_ROW_LANGUAGE)));
    }
    EXPECT_EQ(WindowText(::GetDlgItem(s.view->GetRowView(L"Single")->GetHwnd(), IDC_ROW_LANGUAGE)),
              L"Deutsch");
    EXPECT_EQ(WindowText(::GetDlgItem(s.view->GetRowView(L"Own")->GetHwnd(), IDC_ROW_LANGUAGE)), L"English");
}

TEST(InstallSelectView, ALongListScrollsToShowARow)
{
    std::vector<Prog> programs;
    for (int i = 0; i < 14; ++i)
        programs.push_back(In(L"P" + std::to_wstring(10 + i), L"apps"));
    Selection s(programs);
    CProgramListView* list = s.view->GetList();
    RECT client{};
    ::GetClientRect(list->GetHwnd(), &client);
    ASSERT_GT(list->GetContentHeight(), client.bottom);
    EXPECT_EQ(list->GetScrollPos(), 0);

    list->ScrollIndToShow(13);
    RECT row{}, box{};
    ::GetWindowRect(list->GetPV(13)->GetHwnd(), &row);
    ::GetWindowRect(list->GetHwnd(), &box);
    EXPECT_EQ(row.bottom, box.top + client.bottom);
    const int position = list->GetScrollPos();
    EXPECT_GT(position, 0);
    // A shown row does not move the list; one above it scrolls it to the row's top.
    list->ScrollIndToShow(12);
    EXPECT_EQ(list->GetScrollPos(), position);
    // The first row's title stays above the part shown: the row's top meets the list's top.
    list->ScrollIndToShow(0);
    EXPECT_EQ(Top(list->GetPV(0)->GetHwnd()), Top(list->GetHwnd()));

    // The wheel and the scroll bar move it too.
    const int start = list->GetScrollPos();
    ::SendMessageW(list->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
    const int notch = list->GetScrollPos();
    EXPECT_GT(notch, start);
    ::SendMessageW(list->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(WHEEL_DELTA)), 0);
    ASSERT_EQ(list->GetScrollPos(), start);
    // A touchpad's eighths of a notch add up to the notch, both ways.
    for (int i = 0; i < 8; ++i)
        ::SendMessageW(list->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA / 8)), 0);
    EXPECT_EQ(list->GetScrollPos(), notch);
    for (int i = 0; i < 8; ++i)
        ::SendMessageW(list->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(WHEEL_DELTA / 8)), 0);
    EXPECT_EQ(list->GetScrollPos(), start);
    ::SendMessageW(list->GetHwnd(), WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(list->GetScrollPos(), list->GetContentHeight() - client.bottom);
}

TEST(InstallSelectView, UninstallListsInstalledProgramsAndTheHeaderDrivesTheLauncherRow)
{
    Prog a = In(L"Alpha", L"apps");
    a.versionAttrs += L" upgrade-code=\"{11111111-2222-3333-4444-555555555555}\"";
    Prog launcher = In(L"cr-launcher", L"apps");
    launcher.versionAttrs += L" upgrade-code=\"{21111111-2222-3333-4444-555555555555}\"";
    Prog none = In(L"Gamma", L"tools");
    none.versionAttrs += L" upgrade-code=\"{31111111-2222-3333-4444-555555555555}\"";
    SetInstalledVersion(L"Alpha", L"1.0");
    SetInstalledVersion(L"cr-launcher", L"1.0");
    Selection s({a, launcher, none}, InstallMode::Uninstall);
    EXPECT_EQ(s.ShownIds(), (std::vector<std::wstring>{L"Alpha"}));
    ASSERT_NE(s.view->GetHeader(), nullptr);
    CProgramView* row = s.view->GetRowView(L"cr-launcher");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(s.view->GetHeader()->GetCheck());
    EXPECT_TRUE(row->GetRow().IsChecked());
    ::SendMessageW(::GetDlgItem(s.view->GetHeader()->GetHwnd(), IDC_ROW_CHECK), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !row->GetRow().IsChecked(); }, std::chrono::seconds(3)));
    // No column titles in uninstall mode.
    ASSERT_EQ(s.view->GetList()->GetTitleCount(), 1);
    EXPECT_FALSE(s.view->GetList()->GetTitle(0)->HasColumnTitles());
}

TEST(InstallSelectView, TheCustomInstallationLinkInstallsThatProgramAlone)
{
    TempDir installs;
    Prog alpha = In(L"Alpha", L"apps");
    alpha.setup = FixtureSetup(L"1500 0", installs / L"Alpha", L"installed-size=\"100\"");
    Prog beta = In(L"Beta", L"apps", L"default=\"true\"");
    beta.setup = FixtureSetup(L"0 0", installs / L"Beta", L"installed-size=\"100\"");
    Selection s({alpha, beta});
    HWND alphaLink = ::GetDlgItem(s.view->GetRowView(L"Alpha")->GetHwnd(), IDC_PROGRAM_CUSTOM);
    HWND betaLink = ::GetDlgItem(s.view->GetRowView(L"Beta")->GetHwnd(), IDC_PROGRAM_CUSTOM);
    ASSERT_TRUE(IsShown(alphaLink));
    EXPECT_FALSE(WindowText(alphaLink).empty()) << "the link has its text from the skin";

    ClickAt(alphaLink);
    CKSoftwareInstallerUI& installer = s.wizard.Flow().GetInstaller();
    ASSERT_TRUE(PumpUntil([&] { return !installer.AllProgramsEnded(); }, std::chrono::seconds(5)))
        << "the installation started";
    EXPECT_FALSE(s.wizard.window.enabled[CWizardWindow::Cmd1]);
    EXPECT_FALSE(s.wizard.window.enabled[CWizardWindow::Back]);
    // While it runs, another link does nothing; the row shows the installation as it goes.
    ClickAt(betaLink);
    HWND alphaStatus = ::GetDlgItem(s.view->GetRowView(L"Alpha")->GetHwnd(), IDC_ROW_STATUS);
    bool installingShown = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            installingShown =
                installingShown ||
                WindowText(alphaStatus).find(s.views.String(L"ids-installing").substr(0, 5)) == 0;
            return installer.AllProgramsEnded();
        },
        std::chrono::seconds(30)));
    PumpFor(200);
    EXPECT_TRUE(installingShown);
    EXPECT_TRUE(CKFileUtilities::FileExists(installs / L"Alpha\\installed.txt"));
    EXPECT_FALSE(CKFileUtilities::FileExists(installs / L"Beta\\installed.txt"))
        << "only the program of the clicked link is installed";
    EXPECT_TRUE(s.views.errors.empty()) << KWideToUtf8(s.views.errors.front());
}

TEST(InstallSelectView, EachShownRowHasItsTooltip)
{
    Selection s({In(L"Alpha", L"apps"), In(L"Beta", L"tools"), In(L"Hidden", L"apps", L"hidden=\"true\"")},
                InstallMode::Install, true);
    HWND tip = s.tooltip->GetHwnd();
    for (const auto& [id, title] : {std::pair<std::wstring, std::wstring>{L"Alpha", L"Apps: Alpha name"},
                                    {L"Beta", L"Tools: Beta name"}})
    {
        HWND row = s.view->GetRowView(id)->GetHwnd();
        wchar_t text[256] = {};
        TTTOOLINFOW info{};
        info.cbSize = sizeof(info);
        info.hwnd = ::GetParent(row);
        info.uId = reinterpret_cast<UINT_PTR>(row);
        info.lpszText = text;
        ASSERT_TRUE(::SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)))
            << KWideToUtf8(id);
        ::SendMessageW(tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(std::wstring(text), title);
    }

    // Resting the mouse on a row shows its tip with the category and the name as its title. The
    // host stands on top, away from other suites' windows; the pointer is moved onto the row again
    // while waiting, as a user's hand would, since other suites share the display.
    ::SetWindowPos(s.host.Hwnd(), HWND_TOPMOST, 160, 240, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    HWND row = s.view->GetRowView(L"Beta")->GetHwnd();
    ASSERT_TRUE(PumpUntil(
        [&] {
            RECT rc{};
            ::GetWindowRect(row, &rc);
            const POINT at{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
            ::SetCursorPos(at.x, at.y);
            POINT local = at;
            ::ScreenToClient(row, &local);
            ::PostMessageW(row, WM_MOUSEMOVE, 0, MAKELPARAM(local.x, local.y));
            // The tip shows after the pointer has rested for its delay.
            PumpUntil([&] { return ::IsWindowVisible(tip) != FALSE; }, std::chrono::milliseconds(1500));
            return ::IsWindowVisible(tip) != FALSE;
        },
        std::chrono::seconds(10)));
    ASSERT_NE(s.tooltip->CurrentTool(), nullptr);
    EXPECT_EQ(s.tooltip->CurrentTool()->title, L"Tools: Beta name");
}
