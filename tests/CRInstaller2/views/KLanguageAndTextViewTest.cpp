/*
 * Exercises the language list, the document view, the modal prompts and the switch of the
 * interface language on real windows with the demo skin. Most tests create a Views, which ties a
 * host window, a skin and a configuration to one context, and hand that context to each view or
 * dialog. SetUILanguage changes state outside the context too, such as the current language and
 * the common button texts, so Views switches back to English when it ends. A modal dialog blocks
 * the test's thread; a timer set beforehand therefore answers it from inside its message loop and
 * leaves what it saw in static members.
 */
#include "KAboutBox.h"
#include "KAskDotnetDlg.h"
#include "KAskDlgIds.h"
#include "KAskWMPDlg.h"
#include "KException.h"
#include "KFormat.h"
#include "KInstallConfig.h"
#include "KLangListBox.h"
#include "KLangSelView.h"
#include "KMainDlgIds.h"
#include "KMessageDialog.h"
#include "KGUIResource.h"
#include "KLanguageCodes.h"
#include "KRegistry.h"
#include "KRowPictures.h"
#include "KTextView.h"
#include "KUIErrorHandler.h"
#include "KUILanguage.h"
#include "KViewsFixture.h"
#include <gtest/gtest.h>
#include <richedit.h>

using namespace ktest;

namespace
{
// The order of the entries matters, since the list is expected to keep it. The programs element is
// empty because nothing here installs.
std::wstring LanguagesXml()
{
    return L"<?xml version=\"1.0\" encoding=\"utf-8\"?><setupconfig><languages>"
           L"<language lang=\"en-uk\" lang-name=\"English\"/>"
           L"<language lang=\"xx\" lang-name=\"Nowhere\"/>"
           L"<language lang=\"de\" lang-name=\"Deutsch\"/>"
           L"<language lang=\"fr-fr\" lang-name=\"Francais\" ui-available=\"false\"/>"
           L"<language lang=\"tl\" lang-name=\"Filipino\"/>"
           L"<language lang=\"ar\" lang-name=\"Arabic\"/>"
           L"</languages><programs/></setupconfig>";
}

struct Views
{
    // The two null arguments stand where the installing view's tests pass the wizard's flow and
    // window; no test here needs a wizard.
    Views() : appearance(DemoAppearance()), views(appearance.get(), nullptr, nullptr, host.Hwnd())
    {
        config.LoadBaseConfig(LanguagesXml());
        // The context keeps the address of a member, so a Views must stay where it was built.
        views.context.config = &config;
    }
    // The body runs before the members are destroyed, so the context, skin and pictures being
    // switched back still exist.
    ~Views() { SetUILanguage(L"en-uk", InstallMode::Install, views.context); }
    CViewBase::Context& Context() { return views.context; }

    // The order of these members counts: views is initialised from the skin and the host's handle,
    // so both must be declared before it.
    ViewHost host;
    std::unique_ptr<CKDialogAppeareaceDef> appearance;
    ViewContext views;
    CKInstallConfig config;
};

// Presses a button of the modal dialog that opens next on this thread.
struct AnswerNextDialog
{
    // Has to be made before DoModal and on the same thread: a timer without a window is delivered
    // by that thread's message loop, here the dialog's own. It fires every 100 ms until the
    // destructor stops it, so a dialog that is not yet visible at one tick is found at a later
    // one.
    explicit AnswerNextDialog(int button)
    {
        s_button = button;
        m_timer = ::SetTimer(nullptr, 0, 100, Tick);
    }
    ~AnswerNextDialog() { ::KillTimer(nullptr, m_timer); }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) noexcept
    {
        HWND dialog = nullptr;
        ::EnumThreadWindows(
            ::GetCurrentThreadId(),
            [](HWND wnd, LPARAM found) noexcept -> BOOL {
                // #32770 is the class of the system's dialogs. A longer name is cut to fit the
                // buffer and then cannot match.
                wchar_t name[32] = {};
                if (::IsWindowVisible(wnd) && ::GetClassNameW(wnd, name, 32) &&
                    std::wstring(name) == L"#32770")
                {
                    *reinterpret_cast<HWND*>(found) = wnd;
                    // FALSE ends the enumeration, so the first visible dialog wins.
                    return FALSE;
                }
                return TRUE;
            },
            LPARAM(&dialog));
        if (dialog)
        {
            // Text and style are read before the click is posted, because the dialog's window no
            // longer exists once DoModal returns.
            s_text = WindowText(::GetDlgItem(dialog, IDC_ASK_TEXT));
            s_exStyle = DWORD(::GetWindowLongW(dialog, GWL_EXSTYLE));
            ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(s_button, BN_CLICKED), 0);
        }
    }
    // Static because a timer callback gets no pointer to its object; hence one instance at a time.
    // The constructor sets only the button, so text and style keep the values of the last dialog
    // until a tick finds the next.
    static inline int s_button = 1;
    static inline std::wstring s_text;
    static inline DWORD s_exStyle = 0;
    UINT_PTR m_timer;
};
} // namespace

TEST(LangSelView, ListsOnlyAvailableLanguagesAndSelectsTheStartupOne)
{
    Views v;
    CLangSelView view(v.Context());
    view.SetInstallConfig(&v.config);
    view.SetStartupLanguage(L"de");
    view.Create(v.host.Hwnd());
    view.Init();
    // "xx" has no locale; "fr-fr" is not a user-interface language; Filipino (1124) always stays.
    EXPECT_EQ(view.GetListedCodes(), (std::vector<std::wstring>{L"en-uk", L"de", L"tl", L"ar"}));
    EXPECT_EQ(view.GetSelectedLanguage(), L"de");
    // Without the check above zero, two heights that were never set would pass as equal below.
    EXPECT_GT(view.GetListBox()->GetItemHeight(), 0);
    EXPECT_EQ(::SendMessageW(::GetDlgItem(view.GetHwnd(), IDC_LANG_SEL_LIST), LB_GETITEMHEIGHT, 0, 0),
              view.GetListBox()->GetItemHeight());

    // A code that differs only in case selects nothing.
    CLangSelView other(v.Context());
    other.SetInstallConfig(&v.config);
    other.SetStartupLanguage(L"DE");
    other.Create(v.host.Hwnd());
    other.Init();
    EXPECT_EQ(other.GetSelectedLanguage(), L"");
}

namespace
{
// Global because a window procedure has no object or captures of its own.
int g_next = 0;
LRESULT CALLBACK MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) noexcept
{
    // The low word is the control id. The notification code in the high word is not looked at.
    if (m == WM_COMMAND && LOWORD(wp) == IDC_MAIN_CMD1)
        ++g_next;
    return ::DefWindowProcW(w, m, wp, lp);
}
} // namespace

TEST(LangSelView, DoubleClickActsAsNext)
{
    Views v;
    ::SetWindowLongPtrW(v.host.Hwnd(), GWLP_WNDPROC, LONG_PTR(MainProc));
    // The host plays the main window here, so its procedure was replaced before the view exists;
    // the default one is put back at the end.
    CLangSelView view(v.Context());
    view.SetInstallConfig(&v.config);
    view.SetStartupLanguage(L"en-uk");
    view.Create(v.host.Hwnd());
    view.Init();
    HWND list = ::GetDlgItem(view.GetHwnd(), IDC_LANG_SEL_LIST);
    ::SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 5));
    // The Next command may arrive as a posted message, so the queue is pumped before counting.
    PumpFor(50);
    // Exactly 1 also rules out a second command from the same double click.
    EXPECT_EQ(g_next, 1);
    ::SetWindowLongPtrW(v.host.Hwnd(), GWLP_WNDPROC, LONG_PTR(::DefWindowProcW));
}

TEST(SetUILanguage, ArabicMirrorsOnceAndChangesTheTexts)
{
    Views v;
    CRowPictures& pictures = v.Context().rowPictures;
    pictures.Prepare(v.appearance->GetSkin());
    // The same pointer is read again after each switch, so the mirroring has to happen in place.
    const CKImage* row = pictures.Picture(L"row-install");
    ASSERT_NE(row, nullptr);
    // Two places that mirroring swaps: in a picture 700 pixels wide, x = 345 pairs with 700 - 1 -
    // 345 = 354.
    const uint32_t left = row->GetPixel(345, 5), right = row->GetPixel(row->GetWidth() - 1 - 345, 5);

    SetUILanguage(L"ar", InstallMode::Install, v.Context());
    EXPECT_EQ(GetCurrentLanguageCode(), L"ar");
    EXPECT_TRUE(v.appearance->IsRightToLeftText());
    EXPECT_EQ(pictures.GetMirrorCount(), 1);
    EXPECT_EQ(row->GetPixel(row->GetWidth() - 1 - 345, 5), left);
    EXPECT_EQ(GetCommonButtonText(1), v.views.String(L"ids-ok"));
    // Guards against a skin that falls back to English, which would satisfy the comparison above.
    EXPECT_NE(GetCommonButtonText(1), L"OK");
    EXPECT_EQ(CKUIErrorHandler::GetMessageCaption(), v.views.String(L"ids-app-name"));
    // So is a message box made now.
    EXPECT_TRUE(CKMessageDialog().IsMirrored());
    EXPECT_TRUE(CKMessageDialog().IsRightToLeftText());

    // A view made now is mirrored, its texts right to left.
    CLangSelView view(v.Context());
    view.SetInstallConfig(&v.config);
    view.Create(v.host.Hwnd());
    EXPECT_TRUE(::GetWindowLongW(view.GetHwnd(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
    EXPECT_TRUE(::GetWindowLongW(::GetDlgItem(view.GetHwnd(), IDC_LANG_SEL_LIST), GWL_EXSTYLE) &
                WS_EX_RTLREADING);
    // Kept for the end of the test, where the prompt must differ after the return to English.
    const std::wstring arabicPrompt = WindowText(::GetDlgItem(view.GetHwnd(), IDC_LANG_SEL_PROMPT));

    // Hebrew also runs right to left, so going there from Arabic must not turn the pictures again:
    // the count stays 1, and only the return to English makes it 2.
    SetUILanguage(L"iw", InstallMode::Install, v.Context());
    EXPECT_EQ(pictures.GetMirrorCount(), 1);
    SetUILanguage(L"en-uk", InstallMode::Install, v.Context());
    EXPECT_EQ(pictures.GetMirrorCount(), 2);
    EXPECT_EQ(row->GetPixel(345, 5), left);
    EXPECT_EQ(row->GetPixel(row->GetWidth() - 1 - 345, 5), right);
    EXPECT_FALSE(v.appearance->IsRightToLeftText());
    EXPECT_EQ(GetCommonButtonText(1), L"OK");
    EXPECT_FALSE(CKMessageDialog().IsMirrored());
    EXPECT_FALSE(CKMessageDialog().IsRightToLeftText());

    // The layout style is taken when the window is created, so the same view is destroyed and
    // created again to pick up the new direction.
    view.Destroy();
    view.Create(v.host.Hwnd());
    EXPECT_FALSE(::GetWindowLongW(view.GetHwnd(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
    EXPECT_NE(WindowText(::GetDlgItem(view.GetHwnd(), IDC_LANG_SEL_PROMPT)), arabicPrompt);
}

TEST(TextView, WithoutABrowserTheDocumentIsReadableText)
{
    Views v;
    CTextView view(v.Context());
    view.Create(v.host.Hwnd());
    ::SetWindowPos(view.GetHwnd(), nullptr, 0, 0, 600, 300, SWP_NOZORDER | SWP_SHOWWINDOW);
    // Wine has no HTML engine here.
    ASSERT_FALSE(view.UsesBrowser());
    // Everything below reads this control, so the test stops here if there is none.
    ASSERT_NE(view.GetTextControl(), nullptr);
    view.LoadFile(DemoFolder() + L"\\docs\\eula_en.html");
    // Rich edit ends a paragraph with a bare carriage return, so the empty line after the heading
    // shows as two of them.
    EXPECT_EQ(view.GetShownText(),
              L"Licence agreement\r\rYou may use these programs with your Valdor phone.");

    // The heading is bold, the paragraph is not.
    CHARFORMAT2W format{};
    // The control tells the versions of this structure apart by its size, so it must be set before
    // the message is sent.
    format.cbSize = sizeof(format);
    // The end is exclusive: this selects characters 0 to 4, "Licen", which lie wholly inside the
    // heading.
    CHARRANGE heading{0, 5};
    ::SendMessageW(view.GetTextControl(), EM_EXSETSEL, 0, LPARAM(&heading));
    ::SendMessageW(view.GetTextControl(), EM_GETCHARFORMAT, SCF_SELECTION, LPARAM(&format));
    EXPECT_TRUE(format.dwEffects & CFE_BOLD);

    // A missing document raises its record and the view keeps what it shows.
    try
    {
        view.LoadFile(L"no\\such.html");
        // Reached only when LoadFile returns normally.
        FAIL() << "no error";
    }
    catch (const CKException& e)
    {
        EXPECT_EQ(e.GetLastErrorCode(), 1016);
        const std::wstring text = e.GetFullDescription();
        // The description has to carry three things: what failed, the kind of document and the
        // name of the file.
        EXPECT_NE(text.find(L"Failed to open file."), std::wstring::npos) << KWideToUtf8(text);
        EXPECT_NE(text.find(L"HTML"), std::wstring::npos) << KWideToUtf8(text);
        EXPECT_NE(text.find(L"such.html"), std::wstring::npos) << KWideToUtf8(text);
    }
    EXPECT_NE(view.GetShownText().find(L"Licence agreement"), std::wstring::npos);
}

TEST(TextView, ArabicDocumentsRunRightToLeft)
{
    Views v;
    // Switched before the view is created, so that its window and text control start out right to
    // left.
    SetUILanguage(L"ar", InstallMode::Install, v.Context());
    CTextView view(v.Context());
    view.Create(v.host.Hwnd());
    view.LoadFile(DemoFolder() + L"\\docs\\eula_ar.html");
    EXPECT_FALSE(view.GetShownText().empty());
    PARAFORMAT2 paragraph{};
    paragraph.cbSize = sizeof(paragraph);
    ::SendMessageW(view.GetTextControl(), EM_GETPARAFORMAT, 0, LPARAM(&paragraph));
    EXPECT_TRUE(paragraph.wEffects & PFE_RTLPARA);
    // On the screen the text starts at the right, also inside the mirrored view.
    POINTL first{};
    ::SendMessageW(view.GetTextControl(), EM_POSFROMCHAR, WPARAM(&first), 0);
    // The position of character 0 is in client coordinates, whose x axis may be mirrored. Mapped
    // to the screen, a larger x is further right for the user.
    POINT at{first.x, first.y};
    ::MapWindowPoints(view.GetTextControl(), HWND_DESKTOP, &at, 1);
    RECT box{};
    ::GetWindowRect(view.GetTextControl(), &box);
    // For a control from x = 100 to 700 the text has to start beyond 400.
    EXPECT_GT(at.x, (box.left + box.right) / 2);
}

TEST(TextView, WhereHtmlRendersTheBrowserIsUsed)
{
    Views v;
    // The probe is a shared function that can be replaced through the returned reference, so it is
    // saved here and restored for later tests.
    auto saved = CTextView::HtmlAvailableProbe();
    CTextView::HtmlAvailableProbe() = [] { return true; };
    {
        // The inner block destroys the view before the probe is restored, so the view sees one
        // answer for its whole life.
        CTextView view(v.Context());
        view.Create(v.host.Hwnd());
        // The platform's host and browser control when they can be made; the text otherwise.
        EXPECT_NE(view.UsesBrowser(), view.GetTextControl() != nullptr);
        // The comparison above demands exactly one of browser and text control. Where no browser
        // could be made, that is all this test checks.
        if (view.UsesBrowser())
        {
            view.SetScrollBar(false);
            view.PositionBrowser();
            RECT client{}, host{};
            ::GetClientRect(view.GetHwnd(), &client);
            ::GetWindowRect(view.GetBrowserHost(), &host);
            // With its scroll bar switched off, the host is wider than the view by one bar, which
            // pushes the bar out of sight: a client width of 600 and a bar of 17 give 617.
            EXPECT_EQ(host.right - host.left, client.right + ::GetSystemMetrics(SM_CXVSCROLL));
            view.LoadFile(DemoFolder() + L"\\docs\\eula_en.html");
            EXPECT_EQ(view.GetShownText(), L"");
        }
    }
    CTextView::HtmlAvailableProbe() = saved;
}

TEST(TextView, FileNamesBecomeFileUrls)
{
    EXPECT_EQ(CTextView::ConvertFilenameToURL(L"C:\\setup\\eula.htm"), L"file:///C:/setup/eula.htm");
    // Only backslashes change. Forward slashes and the space pass through, with no percent
    // encoding.
    EXPECT_EQ(CTextView::ConvertFilenameToURL(L"C:\\setup/docs\\a b.htm"), L"file:///C:/setup/docs/a b.htm");
}

TEST(Prompts, DotnetAndMediaPlayerAnswerOkAndCancel)
{
    try
    {
        Views v;
        for (int button : {IDOK, IDCANCEL})
        {
            AnswerNextDialog answer(button);
            CAskDotnetDlg dotnet(v.Context());
            EXPECT_EQ(dotnet.DoModal(v.host.Hwnd()), button);
            EXPECT_FALSE(AnswerNextDialog::s_text.empty());
        }

        // No media player registered: the prompt; OK opens the page and answers false.
        const std::wstring key =
            L"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wmplayer.exe";
        // A failed deletion is ignored, so a key that is not there does not end the test.
        auto removeKey = [&] {
            try
            {
                CKRegistry::DeleteRecursively(key);
            }
            catch (const CKException&)
            {
            }
        };
        removeKey();
        std::vector<std::wstring> opened;
        // Records the page instead of opening it, so no browser starts during the test.
        auto open = [&](const std::wstring& page) { opened.push_back(page); };
        {
            AnswerNextDialog answer(IDOK);
            EXPECT_FALSE(AskForMediaPlayer(v.Context(), v.host.Hwnd(), open));
        }
        EXPECT_EQ(opened, (std::vector<std::wstring>{MediaPlayerPage}));
        {
            AnswerNextDialog answer(IDCANCEL);
            EXPECT_TRUE(AskForMediaPlayer(v.Context(), v.host.Hwnd(), open));
        }
        // The list is not cleared in between, so a size of 1 shows that Cancel opened nothing.
        EXPECT_EQ(opened.size(), 1u);

        removeKey();
    }
    catch (const CKException& e)
    {
        ADD_FAILURE() << KWideToUtf8(e.GetFullDescription());
    }
}

// The help file follows the language shown: the prompt asks for it when it opens, not when the
// main dialog first filled the context.
TEST(Prompts, TheMediaPlayerPromptOffersHelpWhenTheFileOfTheCurrentLanguageExists)
{
    Views v;
    std::wstring current;
    // Captures by reference, so each new value of current is seen by the next prompt without
    // filling the context again.
    v.Context().helpFile = [&] { return current; };
    // The third round, empty again, shows that the help mark goes away and does not stick once it
    // was offered.
    for (const std::wstring file : {L"", L"help\\Valdor_Cirrus_Help_ARA.chm", L""})
    {
        current = file;
        AnswerNextDialog answer(IDCANCEL);
        CAskWMPDlg prompt(v.Context());
        EXPECT_EQ(prompt.DoModal(v.host.Hwnd()), IDCANCEL);
        EXPECT_EQ((AnswerNextDialog::s_exStyle & WS_EX_CONTEXTHELP) != 0, !file.empty()) << KWideToUtf8(file);
    }
    // An unset function must count as no help file, just like one that returns an empty name.
    v.Context().helpFile = nullptr;
    AnswerNextDialog answer(IDCANCEL);
    CAskWMPDlg prompt(v.Context());
    EXPECT_EQ(prompt.DoModal(v.host.Hwnd()), IDCANCEL);
    EXPECT_EQ(AnswerNextDialog::s_exStyle & WS_EX_CONTEXTHELP, 0u);
}

TEST(Prompts, AboutTextGetsVersionAndCopyright)
{
    EXPECT_EQ(CKAboutBox::ComposeText(L"Setup [VERSION]\\n[COPYRIGHT]", L"1.2.3.4", L"(c) V\\nAll"),
              L"Setup 1.2.3.4\n(c) V\nAll");
    EXPECT_EQ(CKAboutBox::ComposeText(L"Plain\\ntext", L"1", L"c"), L"Plain\ntext");
    Views v;
    AnswerNextDialog answer(IDOK);
    CKAboutBox about(v.Context());
    EXPECT_EQ(about.DoModal(v.host.Hwnd()), IDOK);
    // The version itself varies, so only the absence of the placeholder is checked.
    EXPECT_EQ(AnswerNextDialog::s_text.find(L"[VERSION]"), std::wstring::npos)
        << KWideToUtf8(AnswerNextDialog::s_text);
}

namespace
{
// The texts of the shown buttons (left, middle, right) of the message dialog that opens next on
// this thread; it is then cancelled.
struct ReadNextMessageButtons
{
    ReadNextMessageButtons() { m_timer = ::SetTimer(nullptr, 0, 100, Tick); }
    ~ReadNextMessageButtons() { ::KillTimer(nullptr, m_timer); }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) noexcept
    {
        // Found by its title as well, so the caption given to KMessageBox must stay "Buttons".
        HWND dialog = ::FindWindowW(L"#32770", L"Buttons");
        if (!dialog || !::IsWindowVisible(dialog))
            return;
        // Cleared on each tick, so that a second tick before the dialog closes does not add three
        // more entries.
        s_shown.clear();
        for (int id : {IDC_KMSG_BUTTON_C, IDC_KMSG_BUTTON_B, IDC_KMSG_BUTTON_A})
        {
            HWND button = ::GetDlgItem(dialog, id);
            // A hidden button leaves an empty entry, which keeps the positions comparable.
            s_shown.push_back(IsShown(button) ? WindowText(button) : L"");
        }
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    static inline std::vector<std::wstring> s_shown;
    UINT_PTR m_timer;
};
} // namespace

TEST(SetUILanguage, MessageDialogButtonsFollowTheLanguage)
{
    Views v;
    struct Case
    {
        const wchar_t* code;
        std::vector<std::wstring> shown; // empty: the skin's texts of the language
    };
    const Case cases[] = {
        {L"de", {L"Ja", L"Nein", L"Abbrechen"}}, {L"ar", {}}, {L"en-uk", {L"Yes", L"No", L"Cancel"}}};
    for (const Case& c : cases)
    {
        SetUILanguage(c.code, InstallMode::Install, v.Context());
        // Read after the switch, so the skin answers in the language of this case.
        const std::vector<std::wstring> expected =
            c.shown.empty() ? std::vector<std::wstring>{v.views.String(L"ids-yes"), v.views.String(L"ids-no"),
                                                        v.views.String(L"ids-cancel")}
                            : c.shown;
        // Without this a round in which no dialog was seen would be compared with the buttons of
        // the round before.
        ReadNextMessageButtons::s_shown.clear();
        ReadNextMessageButtons reader;
        // IDCANCEL is what the reader posts, so this result shows that the reader closed the
        // dialog.
        EXPECT_EQ(KMessageBox(L"Remove it?", nullptr, L"Buttons", MB_YESNOCANCEL, MB_ICONQUESTION), IDCANCEL);
        EXPECT_EQ(ReadNextMessageButtons::s_shown, expected) << KWideToUtf8(c.code);
    }
    // Empty skin texts would match empty button entries, so the text must really exist.
    EXPECT_NE(v.views.String(L"ids-yes"), L"");
}
