// Not a test: the walk that scripts/walk-screenshots photographs. The real program runs on the demo
// medium (KWALK_MEDIUM) in the language KWALK_LANG, its web program from the update site at
// KWALK_URL; at every step the walk writes "<step>-<lang>.ready" with the window's rectangle into
// KWALK_SHOTS and waits for the script's "<step>-<lang>.done".
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KMainDlg.h"
#include "KSkinStrings.h"
#include "KStartupSequence.h"
#include "KTestUpdateSettings.h"
#include "KWalkThrough.h"
#include "KLangSelViewIds.h"
#include "KProgramStatusViewIds.h"
#include <cstdlib>
#include <gtest/gtest.h>

using ktest::GuiDriver;
using namespace ktest::walk;

namespace
{
std::wstring Env(const wchar_t* name)
{
    const wchar_t* value = _wgetenv(name);
    return value ? value : L"";
}

// The visible controls of the window (class, id, rectangle on the screen, text), to read beside the
// picture.
std::string Controls(HWND main)
{
    std::string list;
    EnumChildWindows(
        main,
        [](HWND hwnd, LPARAM p) -> BOOL {
            if (!IsWindowVisible(hwnd))
                return TRUE;
            wchar_t name[64] = {};
            GetClassNameW(hwnd, name, 64);
            RECT r{};
            GetWindowRect(hwnd, &r);
            *reinterpret_cast<std::string*>(p) +=
                KWideToUtf8(name) + " " + std::to_string(GetDlgCtrlID(hwnd)) + " (" + std::to_string(r.left) +
                "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
                std::to_string(r.bottom) + ") " + KWideToUtf8(GuiDriver::Text(hwnd)) + "\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&list));
    return list;
}

class Photographer
{
public:
    Photographer(const std::wstring& folder, const std::wstring& language)
        : m_folder(folder), m_language(language)
    {
    }

    // Waits until the script has photographed the main window.
    void Shoot(const GuiDriver& gui, const std::wstring& step) { Shoot(gui.Main(), step); }

    // A message box the walk meets, photographed before it is answered: the box whose text holds
    // expected, or the failure that none came.
    void ShootBox(const GuiDriver& gui, const std::wstring& expected, const std::wstring& step)
    {
        HWND box = gui.WaitMessageBox(expected, kWait);
        ASSERT_NE(box, nullptr) << KWideToUtf8(step) << "; " << Showing(gui);
        Shoot(box, step);
    }

private:
    void Shoot(HWND window, const std::wstring& step)
    {
        // Whatever the last change was has been painted.
        GuiDriver::Send(window, WM_NULL);
        RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        RECT r{};
        GetWindowRect(window, &r);
        const std::wstring base = m_folder + L"\\" + step + L"-" + m_language;
        const std::string text = std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                                 std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top) +
                                 "\n";
        ktest::WriteBytes(base + L".tmp", text);
        ktest::WriteBytes(base + L".controls.txt", Controls(window));
        MoveFileExW((base + L".tmp").c_str(), (base + L".ready").c_str(), MOVEFILE_REPLACE_EXISTING);
        EXPECT_TRUE(
            ktest::WaitUntil([&] { return CKFileUtilities::FileExists(base + L".done"); }, seconds(60)))
            << KWideToUtf8(step);
    }

    std::wstring m_folder, m_language;
};
} // namespace

TEST(StartupProgram, DISABLED_WalkScreenshots)
{
    const std::wstring shots = Env(L"KWALK_SHOTS"), medium = Env(L"KWALK_MEDIUM"), url = Env(L"KWALK_URL");
    const std::wstring language = Env(L"KWALK_LANG").empty() ? L"en-uk" : Env(L"KWALK_LANG");
    if (shots.empty() || medium.empty() || url.empty())
        GTEST_SKIP() << "run by scripts/walk-screenshots";
    ktest::DotnetGuard dotnet(true);
    ktest::UpdateSettingsGuard settings;
    CKSkinStrings skin;
    skin.Load(medium);
    skin.SetLanguage(language);
    const auto T = [&](const wchar_t* id) { return skin.GetText(id); };
    Photographer camera(shots, language);

    ktest::TestProgram program(KTEST_BUILT("CRInstaller2/CRInstaller2.exe"), L"/url " + url, medium);
    GuiDriver gui(program.Id());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(gui.Attach(CKStartupSequence::MainWindowClass, seconds(180)))
        << "exit " << program.WaitExit(seconds(0)) << "; " << Showing(gui);
    HWND languages = gui.Find(IDC_LANG_SEL_LIST);
    ASSERT_NE(languages, nullptr);
    // The language's own name, as the demo medium lists it.
    const std::wstring name = language == L"ar"   ? L"\x0627\x0644\x0639\x0631\x0628\x064A\x0629"
                              : language == L"de" ? L"Deutsch"
                                                  : L"English";
    ASSERT_TRUE(GuiDriver::Choose(languages, name)) << Joined(GuiDriver::Items(languages));
    camera.Shoot(gui, L"1-language");

    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.Status() == T(L"ids-copyright"); }, kWait)) << Showing(gui);
    camera.Shoot(gui, L"2-welcome");
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.Status() == T(L"ids-accept-eula"); }, kWait))
        << Showing(gui);
    camera.Shoot(gui, L"3-licence");
    // Declining asks first; Cancel keeps the licence on screen.
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd2));
    camera.ShootBox(gui, T(L"ids-cancel-eula"), L"3b-licence-declined");
    ASSERT_TRUE(gui.Answer(T(L"ids-cancel"), kWait, T(L"ids-cancel-eula"))) << Showing(gui);
    ASSERT_TRUE(
        ktest::WaitUntil([&] { return IsWindowEnabled(gui.Find(CMainDlg::IdCmd1)) != FALSE; }, kWait));
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.Status() == T(L"ids-accept-nwa"); }, kWait))
        << Showing(gui);
    camera.Shoot(gui, L"4-nwa");
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));

    // The update question, then the list with the site's program merged.
    camera.ShootBox(gui, T(L"ids-check-net"), L"4b-update-question");
    ASSERT_TRUE(gui.Answer(T(L"ids-yes"), kRun, T(L"ids-check-net"))) << Showing(gui);
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd1, T(L"ids-install"), kRun)) << Showing(gui);
    // The command has returned once the buttons are enabled again.
    ASSERT_TRUE(ktest::WaitUntil(
        [&] {
            HWND install = gui.Find(CMainDlg::IdCmd1);
            return install && IsWindowEnabled(install) && gui.MessageBoxes().empty();
        },
        kRun))
        << Joined(gui.RowTexts()) << Showing(gui);
    camera.Shoot(gui, L"5-programs");

    // The site trickles its package: the web program is still downloading when photographed.
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));
    ASSERT_TRUE(ktest::WaitUntil(
        [&] {
            for (const std::wstring& row : gui.RowTexts(IDC_PROGRAM_STATUS_PROGRESS))
                if (gui.RowStatus(row) == T(L"ids-downloading"))
                    return true;
            return false;
        },
        kRun))
        << Showing(gui);
    camera.Shoot(gui, L"6-progress");

    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd2, T(L"ids-finish"), kRun)) << Showing(gui);
    camera.ShootBox(gui, T(L"ids-ask-wmp"), L"6b-media-player-question");
    ASSERT_TRUE(gui.Answer(T(L"ids-no"), kWait, T(L"ids-ask-wmp"))) << Showing(gui);
    camera.Shoot(gui, L"7-finished");
    // The script's medium makes the driver's setup ask for a restart: the question comes as the
    // window goes, and No leaves the computer running.
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd2));
    camera.ShootBox(gui, T(L"ids-reboot"), L"8-restart-question");
    ASSERT_TRUE(gui.Answer(T(L"ids-no"), kWait, T(L"ids-reboot"))) << Showing(gui);
    EXPECT_EQ(program.WaitExit(kWait), 3010u) << Showing(gui);
}
