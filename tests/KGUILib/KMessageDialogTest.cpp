/*
 * Opens real message boxes and operates them from outside with clicks and keys. KMessageBox blocks
 * until the dialog ends, so Run calls it on a second thread, waits for the window and lets the
 * test's function work on it from the test thread. That function has to finish with an action that
 * closes the dialog, or Run times out. Button texts, string source, reading direction, help file
 * and warning picture are shared between dialogs, so whatever a test changes is put back by the
 * test or by TearDown.
 */
#include "KDialogBase.h"
#include "KImage.h"
#include "KMessageDialog.h"
#include "KTestSupport.h"
#include "KTestWindows.h"
#include <gtest/gtest.h>
#include <atomic>

using namespace std::chrono_literals;

namespace
{
class MessageDialogTest : public ::testing::Test
{
protected:
    // Retry, abort and ignore get no text on purpose: the button set test relies on a button
    // without text staying hidden.
    void SetUp() override
    {
        CKMessageDialog::SetButtonText(IDOK, L"OK");
        CKMessageDialog::SetButtonText(IDCANCEL, L"Cancel");
        CKMessageDialog::SetButtonText(IDYES, L"Yes");
        CKMessageDialog::SetButtonText(IDNO, L"No");
        KMessageBoxSettings::SetStringSource([](const std::wstring& id) -> std::optional<std::wstring> {
            // The text holds a backslash and an n as two characters; the title test expects a real
            // line break in their place.
            if (id == L"ids-app-name")
                return std::wstring(L"Valdor\\nInstaller");
            return std::nullopt;
        });
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion, so the right-to-left setting cannot leak
        // into the next test.
        CKDialogBase::SetDefaultRightToLeft(false, false);
        KMessageBoxSettings::SetStringSource(nullptr);
    }

    // Shows a message box on a thread of its own; the dialog is found before fn drives it.
    int Run(const std::wstring& text, unsigned buttons, unsigned icon, const std::function<void(HWND)>& fn,
            const std::wstring& caption = L"Caption")
    {
        // The dialog's thread writes this and the test thread reads it. No button returns -100, so
        // that value means the box never came back.
        std::atomic<int> result{-100};
        ktest::WindowThread thread([&] { result = KMessageBox(text, nullptr, caption, buttons, icon); });
        HWND dialog = ktest::WaitForWindow(thread.Id(), 10s);
        // ASSERT cannot be used in a function that returns a value, so a missing window is
        // recorded here and fn is skipped.
        EXPECT_NE(dialog, nullptr);
        if (dialog)
            fn(dialog);
        EXPECT_TRUE(thread.WaitDone(10s)) << "the dialog did not end";
        // A dialog left open is cancelled so that its thread can finish; the thread still refers
        // to this function's arguments and result.
        if (!thread.Done() && dialog)
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return result;
    }
};

struct Shown
{
    std::wstring left, middle, right; // empty: hidden
};

Shown ShownButtons(HWND dialog)
{
    auto text = [&](int id) {
        HWND button = GetDlgItem(dialog, id);
        return ktest::HasVisibleStyle(button) ? ktest::WindowText(button) : std::wstring();
    };
    // The letters run from right to left: A is the right button, so a set with a single button
    // shows A alone.
    return {text(IDC_KMSG_BUTTON_C), text(IDC_KMSG_BUTTON_B), text(IDC_KMSG_BUTTON_A)};
}
} // namespace

TEST_F(MessageDialogTest, EachButtonSetShowsItsButtonsAndReturnsTheirResults)
{
    struct Case
    {
        unsigned type;
        Shown shown;
        std::vector<std::pair<int, int>> clicks; // button id, result
    };
    const Case cases[] = {
        {MB_OK, {L"", L"", L"OK"}, {{IDC_KMSG_BUTTON_A, IDOK}}},
        {MB_OKCANCEL, {L"", L"OK", L"Cancel"}, {{IDC_KMSG_BUTTON_B, IDOK}, {IDC_KMSG_BUTTON_A, IDCANCEL}}},
        {MB_YESNOCANCEL,
         {L"Yes", L"No", L"Cancel"},
         {{IDC_KMSG_BUTTON_C, IDYES}, {IDC_KMSG_BUTTON_B, IDNO}, {IDC_KMSG_BUTTON_A, IDCANCEL}}},
        {MB_YESNO, {L"", L"Yes", L"No"}, {{IDC_KMSG_BUTTON_B, IDYES}, {IDC_KMSG_BUTTON_A, IDNO}}},
        {MB_RETRYCANCEL, {L"", L"", L"Cancel"}, {{IDC_KMSG_BUTTON_A, IDCANCEL}}},
        // Abort, retry and ignore have no texts: no button at all.
        {MB_ABORTRETRYIGNORE, {L"", L"", L""}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // A click ends the dialog, so each button needs a box of its own. The texts are compared
        // before the click, while the buttons still exist.
        for (const auto& click : c.clicks)
        {
            const int result = Run(L"Message", c.type, MB_ICONINFORMATION, [&](HWND dialog) {
                const Shown shown = ShownButtons(dialog);
                EXPECT_EQ(shown.left, c.shown.left);
                EXPECT_EQ(shown.middle, c.shown.middle);
                EXPECT_EQ(shown.right, c.shown.right);
                ktest::Click(GetDlgItem(dialog, click.first));
            });
            EXPECT_EQ(result, click.second);
        }
        // Escape ends every one of them with Cancel.
        const int escaped = Run(L"Message", c.type, MB_ICONINFORMATION, [&](HWND dialog) {
            // A set without buttons never enters the loop above, so its hidden buttons are checked
            // here.
            if (c.clicks.empty())
            {
                const Shown shown = ShownButtons(dialog);
                EXPECT_EQ(shown.left + shown.middle + shown.right, L"");
            }
            ktest::PostKey(dialog, VK_ESCAPE);
        });
        // This also holds for MB_OK and MB_YESNO, which have no Cancel button. The system's own
        // box differs: it returns IDOK for the first and ignores Escape for the second.
        EXPECT_EQ(escaped, IDCANCEL);
    }
}

TEST_F(MessageDialogTest, ContinueButtonEndsWithFifteenAndEnterPressesTheMiddleButton)
{
    CKMessageDialog::SetButtonText(11, L"Continue");
    CKMessageDialog::SetButtonText(12, L"Try");
    // The result is the number of the button set, not 11 or 12, under which the texts are stored.
    EXPECT_EQ(Run(L"m", 15, 0, [](HWND d) { ktest::Click(GetDlgItem(d, IDC_KMSG_BUTTON_A)); }), 15);
    // No button is focused by the test first, so Enter goes to the default one, here Yes in the
    // middle.
    EXPECT_EQ(Run(L"m", MB_YESNO, 0, [](HWND d) { ktest::PostKey(d, VK_RETURN); }), IDYES);
    // With only the right button shown, Enter presses it.
    EXPECT_EQ(Run(L"m", MB_OK, 0, [](HWND d) { ktest::PostKey(d, VK_RETURN); }), IDOK);
    // SetUp sets only its own four texts, so these two have to be emptied here or they would stay
    // for later tests.
    CKMessageDialog::SetButtonText(11, L"");
    CKMessageDialog::SetButtonText(12, L"");
}

TEST_F(MessageDialogTest, TitleFromTheCallerOrTheSkin)
{
    Run(L"m", MB_OK, 0, [](HWND d) {
        EXPECT_EQ(ktest::WindowText(d), L"Caption");
        EXPECT_EQ(ktest::WindowText(GetDlgItem(d, IDC_KMSG_TEXT)), L"m");
        ktest::PostKey(d, VK_ESCAPE);
    });
    // With an empty caption the title comes from the string source, which knows only the
    // application name.
    Run(
        L"m", MB_OK, 0,
        [](HWND d) {
            EXPECT_EQ(ktest::WindowText(d), L"Valdor\nInstaller");
            ktest::PostKey(d, VK_ESCAPE);
        },
        L"");
}

TEST_F(MessageDialogTest, WithoutPictureTheTextTakesThePictureArea)
{
    Run(L"m", MB_OK, MB_ICONINFORMATION, [](HWND d) {
        HWND picture = GetDlgItem(d, IDC_KMSG_PICTURE);
        EXPECT_FALSE(ktest::HasVisibleStyle(picture));
        // The hidden picture control keeps its rectangle, so it still serves as the mark for where
        // the text has to start.
        EXPECT_EQ(ktest::ScreenRect(GetDlgItem(d, IDC_KMSG_TEXT)).left, ktest::ScreenRect(picture).left);
        ktest::PostKey(d, VK_ESCAPE);
    });
}

TEST_F(MessageDialogTest, WarningTypesShowTheSharedPicture)
{
    auto picture = std::make_shared<CKImage>();
    picture->Load(KTEST_BUILT("media/demo/Resources/icon_exclamation.png"));
    // Alpha blending expects colours already multiplied by their alpha.
    picture->Premultiply();
    CKMessageDialog::SetWarningPicture(picture);
    for (unsigned icon : {0u, unsigned(MB_ICONWARNING), unsigned(MB_ICONINFORMATION), unsigned(MB_ICONSTOP)})
    {
        SCOPED_TRACE(icon);
        // No icon at all counts as a warning as well; information and stop show no picture.
        const bool warning = icon == 0 || icon == MB_ICONWARNING;
        Run(L"m", MB_OK, icon, [&](HWND d) {
            HWND pictureWnd = GetDlgItem(d, IDC_KMSG_PICTURE);
            EXPECT_EQ(ktest::HasVisibleStyle(pictureWnd), warning);
            const LONG textLeft = ktest::ScreenRect(GetDlgItem(d, IDC_KMSG_TEXT)).left;
            if (warning)
                EXPECT_GT(textLeft, ktest::ScreenRect(pictureWnd).right);
            else
                EXPECT_EQ(textLeft, ktest::ScreenRect(pictureWnd).left);
            ktest::PostKey(d, VK_ESCAPE);
        });
    }
    // Other tests pass icon 0 too, and a picture left in place would move their text to the right.
    CKMessageDialog::SetWarningPicture(nullptr);
}

TEST_F(MessageDialogTest, LongTextGrowsTheDialogSplitAboveAndBelow)
{
    // The windows are gone once Run returns, so the rectangles are copied out while each dialog is
    // open.
    RECT shortDialog{}, shortText{}, shortButton{};
    Run(L"One line.", MB_OK, 0, [&](HWND d) {
        shortDialog = ktest::ScreenRect(d);
        shortText = ktest::ScreenRect(GetDlgItem(d, IDC_KMSG_TEXT));
        shortButton = ktest::ScreenRect(GetDlgItem(d, IDC_KMSG_BUTTON_A));
        ktest::PostKey(d, VK_ESCAPE);
    });
    std::wstring longText;
    for (int i = 0; i < 40; ++i)
        longText += L"The quick brown fox jumps. ";
    longText += L"\nLast line\nand one more";
    RECT dialog{}, text{}, button{};
    Run(longText, MB_OK, 0, [&](HWND d) {
        dialog = ktest::ScreenRect(d);
        text = ktest::ScreenRect(GetDlgItem(d, IDC_KMSG_TEXT));
        button = ktest::ScreenRect(GetDlgItem(d, IDC_KMSG_BUTTON_A));
        ktest::PostKey(d, VK_ESCAPE);
    });
    // The short text is the baseline. If the long one is 100 pixels taller, the dialog's top moves
    // up by 50 and its bottom down by 50, so it stays centred on the same spot.
    const int growth = (text.bottom - text.top) - (shortText.bottom - shortText.top);
    EXPECT_GT(growth, 40) << "several more lines";
    EXPECT_EQ(shortDialog.top - dialog.top, growth / 2);
    EXPECT_EQ(dialog.bottom - shortDialog.bottom, growth / 2);
    // The button keeps its distance to the text's bottom edge.
    EXPECT_EQ(button.top - text.bottom, shortButton.top - shortText.bottom);
    EXPECT_EQ(dialog.right - dialog.left, shortDialog.right - shortDialog.left) << "only the height grows";
}

TEST_F(MessageDialogTest, LongWordIsShortenedWithDots)
{
    // The path has 313 characters and no space, so it cannot be wrapped between words.
    const std::wstring path = L"C:\\" + std::wstring(300, L'x') + L"y\\file.txt";
    Run(path, MB_OK, 0, [](HWND d) {
        const std::wstring shown = ktest::WindowText(GetDlgItem(d, IDC_KMSG_TEXT));
        // The y stood right before the backslash. Its absence shows that the dots replace the end
        // of the long folder name, while the file name survives whole.
        EXPECT_NE(shown.find(L"x...\\file.txt"), std::wstring::npos)
            << std::string(shown.begin(), shown.end());
        EXPECT_LT(shown.size(), 200u);
        ktest::PostKey(d, VK_ESCAPE);
    });
}

TEST_F(MessageDialogTest, RightToLeftMirrorsTheLayout)
{
    // The left-to-right layout is measured first, as the reference for the mirrored one.
    RECT ltrText{}, ltrLeftButton{}, ltrDialog{};
    Run(L"m", MB_YESNOCANCEL, 0, [&](HWND d) {
        ltrDialog = ktest::ScreenRect(d);
        ltrText = ktest::ScreenRect(GetDlgItem(d, IDC_KMSG_TEXT));
        ltrLeftButton = ktest::ScreenRect(GetDlgItem(d, IDC_KMSG_BUTTON_C));
        ktest::PostKey(d, VK_ESCAPE);
    });
    // The setting applies to dialogs created afterwards; TearDown takes it back.
    CKDialogBase::SetDefaultRightToLeft(true, true);
    Run(L"m", MB_YESNOCANCEL, 0, [&](HWND d) {
        const RECT dialog = ktest::ScreenRect(d);
        HWND textWnd = GetDlgItem(d, IDC_KMSG_TEXT);
        const RECT text = ktest::ScreenRect(textWnd);
        const RECT buttonC = ktest::ScreenRect(GetDlgItem(d, IDC_KMSG_BUTTON_C));
        EXPECT_TRUE(GetWindowLongW(textWnd, GWL_EXSTYLE) & WS_EX_RTLREADING);
        EXPECT_EQ(GetWindowLongW(textWnd, GWL_STYLE) & SS_TYPEMASK, SS_RIGHT);
        // Mirrored: distances from the right edge equal the left-to-right distances from the left.
        EXPECT_NEAR(dialog.right - text.right, ltrText.left - ltrDialog.left, 2);
        // A button that began 20 pixels from the left edge must now end 20 pixels from the right
        // edge, give or take 2 pixels for rounding.
        EXPECT_NEAR(dialog.right - buttonC.right, ltrLeftButton.left - ltrDialog.left, 2);
        ktest::PostKey(d, VK_ESCAPE);
    });
}

TEST_F(MessageDialogTest, HelpKeepsTheDialogOpen)
{
    KMessageBoxSettings::SetHelp(false, L"C:\\missing\\help.chm");
    Run(L"m", MB_OK, 0, [](HWND d) {
        HELPINFO info{};
        info.cbSize = sizeof(info);
        // SendMessage returns only after the dialog's thread has handled the message, so both help
        // requests are finished when IsWindow is asked.
        SendMessageW(d, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        SendMessageW(d, WM_COMMAND, IDHELP, 0);
        EXPECT_TRUE(IsWindow(d));
        ktest::Click(GetDlgItem(d, IDC_KMSG_BUTTON_A));
    });
    KMessageBoxSettings::SetHelp(false, L"");
}

// Works on the object alone: no window is created, so no fixture is needed.
TEST(KMessageDialog, SettersKeepWhatTheDialogShows)
{
    CKMessageDialog dialog;
    EXPECT_EQ(dialog.GetPicture(), nullptr);
    dialog.SetText(L"a\nb");
    // A lone line feed is stored as carriage return and line feed.
    EXPECT_EQ(dialog.GetText(), L"a\r\nb");
    dialog.SetButtons(MB_YESNOCANCEL);
    // The second call has to wipe what the first one left. Otherwise indexes 1 and 2 would still
    // hold results of the three-button set.
    dialog.SetButtons(MB_OK);
    EXPECT_EQ(dialog.GetButtonResult(0), 1);
    EXPECT_EQ(dialog.GetButtonResult(1), 0) << "every set starts from cleared results";
    EXPECT_EQ(dialog.GetButtonResult(2), 0);
    dialog.SetHelpParams(2010, L"h.chm");
    EXPECT_EQ(dialog.GetHelpContextId(), 2010);
}

TEST_F(MessageDialogTest, TheKeyboardStartsOnTheDefaultButtonAndTabMovesOn)
{
    for (bool owned : {false, true})
    {
        // Also when its owner is the window that opened it.
        ktest::WindowThread owner([&] {
            // The owner is created on the thread that opens the box, because only the creating
            // thread can destroy a window.
            HWND parent = owned ? CreateWindowExW(0, L"Static", L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                                  nullptr, nullptr, nullptr, nullptr)
                                : nullptr;
            const int result = KMessageBox(L"Restart now?", parent, L"Caption", MB_YESNO, 0);
            EXPECT_EQ(result, IDNO) << owned;
            if (parent)
                DestroyWindow(parent);
        });
        HWND dialog = nullptr;
        // With an owner, the first window found may be the owner itself, so the search repeats
        // until the caption matches and the dialog is visible.
        ASSERT_TRUE(ktest::WaitUntil(
            [&] {
                dialog = ktest::WaitForWindow(owner.Id(), 100ms);
                return dialog && ktest::WindowText(dialog) == L"Caption" && IsWindowVisible(dialog);
            },
            10s));
        // GetFocus sees only the calling thread's focus. GetGUIThreadInfo can ask about another
        // thread, and fails unless cbSize is set.
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(ktest::WaitUntil(
            [&] {
                return GetGUIThreadInfo(owner.Id(), &info) &&
                       info.hwndFocus == GetDlgItem(dialog, IDC_KMSG_BUTTON_B);
            },
            5s))
            << "focus on " << ktest::WindowText(info.hwndFocus).size() << " " << (info.hwndFocus == dialog);
        ktest::PostKey(dialog, VK_TAB);
        // Posted keys are handled later, so the move from Yes to No is awaited before Space is
        // sent. Space then presses No, which gives the IDNO expected on the other thread.
        ASSERT_TRUE(ktest::WaitUntil(
            [&] {
                return GetGUIThreadInfo(owner.Id(), &info) &&
                       info.hwndFocus == GetDlgItem(dialog, IDC_KMSG_BUTTON_A);
            },
            5s))
            << owned;
        // Space on the focused button presses it, as a keyboard does.
        ktest::PostKey(GetDlgItem(dialog, IDC_KMSG_BUTTON_A), VK_SPACE);
        ASSERT_TRUE(owner.WaitDone(10s));
    }
}
