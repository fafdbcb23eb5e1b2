// The whole walk in Arabic: the language chosen in the language view turns the window to right to
// left and every text the walk meets comes from the skin's Arabic strings.
#include "KFormat.h"
#include "KMainDlg.h"
#include "KSkinStrings.h"
#include "KTestUpdateSettings.h"
#include "KWalkThrough.h"
#include "KLangSelViewIds.h"
#include "KRowIds.h"
#include "KInstallingViewIds.h"
#include <gtest/gtest.h>

using ktest::GuiDriver;
using ktest::Prog;
using namespace ktest::walk;

namespace
{
// The language's own name, spelt exactly as MediumXml writes it into the configuration, because
// the list entry is chosen by this text. It also serves as the content of the Arabic documents.
const std::wstring kArabic = L"\x0627\x0644\x0639\x0631\x0628\x064A\x0629";
const std::wstring kAppName = L"\x0627\x0644\x062A\x0637\x0628\x064A\x0642"; // "the application"

// Reads the extended style of the window itself; its children are not looked at.
bool Mirrored(HWND hwnd)
{
    return (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
}

// Whether a's left edge stands left of b's on the screen.
bool LeftOf(HWND a, HWND b)
{
    // Screen coordinates run from left to right even for a mirrored window, whose client
    // coordinates count from the right. That makes them fit for comparing the two layouts.
    RECT ra{}, rb{};
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    return ra.left < rb.left;
}
} // namespace

// The walk is written out here because WalkToTheSelection chooses English and waits for English
// texts.
TEST(StartupProgram, WalkThroughInArabicIsMirroredWithTheSkinsTexts)
{
    ktest::DotnetGuard dotnet(true);
    ktest::UpdateSettingsGuard settings;
    ktest::TempDir installs;
    Prog app = RecordingFixture(installs, L"App", L"0 0", L"default=\"true\"");
    // The program has to be offered in Arabic too, as that is the language the run is in when the
    // list appears.
    app.languages = L"en-uk ar";
    std::string xml = MediumXml({app},
                                L"<nwas><nwa lang=\"en-uk\" path=\"docs\\nwa_en.txt\"/><nwa lang=\"ar\" "
                                L"path=\"docs\\nwa_ar.txt\"/></nwas>"
                                L"<welcomes><welcome lang=\"en-uk\" path=\"docs\\welcome_en.txt\"/>"
                                L"<welcome lang=\"ar\" path=\"docs\\welcome_ar.txt\"/></welcomes>",
                                true);
    const std::string englishName = "<resourceText id=\"name\" lang=\"en-uk\" text=\"App name\"/>";
    // The fixture names its program in English only, so the Arabic name is inserted after that
    // entry. Should the entry be missing, replace throws and the test ends here.
    xml.replace(xml.find(englishName), englishName.size(),
                englishName + "<resourceText id=\"name\" lang=\"ar\" text=\"" + KWideToUtf8(kAppName) +
                    "\"/>");
    ktest::StartupMedia media(xml);
    // The configuration above names these three documents. They are written once the medium's
    // folder exists and before the program starts.
    for (const wchar_t* doc : {L"docs\\eula_ar.txt", L"docs\\nwa_ar.txt", L"docs\\welcome_ar.txt"})
        ktest::WriteBytes(media / doc, KWideToUtf8(kArabic));
    // The expected texts come from the skin on the same medium, so rewording the skin does not
    // break the test.
    CKSkinStrings skin;
    skin.Load(media.Path());
    skin.SetLanguage(L"ar");
    // An empty text would match an empty control, and every string starts with it, so a missing
    // string would let the checks below pass. It is therefore reported as a failure by its id.
    const auto T = [&](const wchar_t* id) {
        const std::wstring text = skin.GetText(id);
        EXPECT_FALSE(text.empty()) << KWideToUtf8(id);
        return text;
    };

    Started run(media);
    ASSERT_TRUE(run.Attach());
    GuiDriver& gui = run.gui;
    HWND languages = gui.Find(IDC_LANG_SEL_LIST);
    ASSERT_NE(languages, nullptr);
    // Left to right until Arabic is chosen: Next stands left of Cancel.
    EXPECT_FALSE(Mirrored(gui.Main()));
    // The same pair of buttons is compared again on the welcome page, where the answer must be the
    // opposite.
    EXPECT_TRUE(LeftOf(gui.Find(CMainDlg::IdCmd1), gui.Find(CMainDlg::IdCmd2)));
    ASSERT_TRUE(GuiDriver::Choose(languages, kArabic)) << Joined(GuiDriver::Items(languages));
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));

    // Welcome.
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.Status() == T(L"ids-copyright"); }, kWait)) << Showing(gui);
    // The first page after the choice, and so the first at which the window must have turned.
    EXPECT_TRUE(Mirrored(gui.Main()));
    EXPECT_EQ(gui.Text(CMainDlg::IdCmd1), T(L"ids-next"));
    EXPECT_EQ(gui.Text(CMainDlg::IdCmd2), T(L"ids-cancel"));
    EXPECT_EQ(gui.Text(CMainDlg::IdBack), T(L"ids-btn-back"));
    EXPECT_EQ(GuiDriver::Text(gui.Main()), T(L"ids-app-name"));
    EXPECT_FALSE(LeftOf(gui.Find(CMainDlg::IdCmd1), gui.Find(CMainDlg::IdCmd2)));

    // Licence, then the network agreement.
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.Status() == T(L"ids-accept-eula"); }, kWait))
        << Showing(gui);
    EXPECT_EQ(gui.Text(CMainDlg::IdCmd1), T(L"ids-yes-forward"));
    EXPECT_EQ(gui.Text(CMainDlg::IdCmd2), T(L"ids-no"));
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.Status() == T(L"ids-accept-nwa"); }, kWait))
        << Showing(gui);
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));

    // The program list: the program's Arabic name, its box on the right of the name.
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd1, T(L"ids-install"), kWait)) << Showing(gui);
    // The button's text and the rows are waited for separately, so the checks do not rely on which
    // of them appears first.
    ASSERT_TRUE(ktest::WaitUntil([&] { return gui.RowTexts().size() == 1; }, kWait))
        << Joined(gui.RowTexts());
    EXPECT_EQ(gui.RowTexts().front(), kAppName);
    EXPECT_TRUE(gui.IsTicked(kAppName));
    // The reverse of the left-to-right row: the name stands left of its box.
    EXPECT_TRUE(LeftOf(gui.RowControl(kAppName, IDC_ROW_NAME), gui.RowControl(kAppName, IDC_ROW_CHECK)));
    std::wstring size = T(L"ids-total-size");
    // Only the part before the placeholder is fixed. A text like "Total: [SIZE]" is cut to "Total:
    // "; without a placeholder, find gives npos and the whole text is kept.
    size = size.substr(0, size.find(L"[SIZE]"));
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // status begins with the fixed part.
    EXPECT_EQ(gui.Status().rfind(size, 0), 0u) << KWideToUtf8(gui.Status());
    EXPECT_EQ(gui.Text(CMainDlg::IdCmd2), T(L"ids-cancel"));

    // Install, finish.
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd1));
    ASSERT_TRUE(gui.WaitText(CMainDlg::IdCmd2, T(L"ids-finish"), kRun)) << Showing(gui);
    EXPECT_EQ(gui.RowStatus(kAppName), T(L"ids-installed"));
    EXPECT_EQ(gui.Text(IDC_INSTALLING_TITLE), T(L"ids-inst-complete"));
    EXPECT_EQ(gui.Status(), T(L"ids-click-finish-no-linkdesk"));
    // Mirroring must last to the final page, not just to the one after the choice.
    EXPECT_TRUE(Mirrored(gui.Main()));
    // The media player question has to be answered before Finish is pressed.
    ASSERT_TRUE(gui.Answer(T(L"ids-no"), kWait, T(L"ids-ask-wmp"))) << Showing(gui);
    ASSERT_TRUE(gui.Press(CMainDlg::IdCmd2));
    EXPECT_EQ(run.program.WaitExit(kWait), 0u) << Showing(gui);
    EXPECT_TRUE(Installed(installs, L"App"));
    // Removes the version that the recording setup left behind, so that later tests do not find
    // App installed.
    ktest::ClearInstalledVersions();
}
