/*
 * Tests which of two roles the third caption button plays, About or help, and how its tooltip, its
 * press and its picture follow from that. Caption supplies the texts, the help file and the help
 * action as callbacks, so no main dialog is needed. UpdateThirdButton picks the role from the view
 * and the help file, so it runs before the checks that depend on it.
 */
#include "KCustomCaption.h"
#include "KGdiHandle.h"
#include "KMainCaption.h"
#include "KViewsFixture.h"
#include <gtest/gtest.h>

using namespace ktest;

namespace
{
// The caption's parts over fixed texts and a help file the test chooses.
struct Caption
{
    // The text callback returns the id with a prefix, so a test sees which string was asked for.
    // Two callbacks capture this, so the object must not be copied or moved.
    explicit Caption(std::wstring help)
        : helpFile(std::move(help)), caption([](const std::wstring& id) { return L"text:" + id; },
                                             [this] { return helpFile; }, [this] { ++helpShown; })
    {
    }
    std::wstring helpFile;
    int helpShown = 0;
    CMainCaption caption;
};
} // namespace

TEST(MainCaption, TheThirdButtonIsAboutInTheFirstViewsAndWithoutHelp)
{
    struct Case
    {
        WizardView view;
        bool withHelp;
        bool about;
    };
    // With a help file only Language and Welcome give About; without one all the views listed do.
    // For Licence the file alone decides.
    const Case cases[] = {
        {WizardView::Language, true, true},    {WizardView::Welcome, true, true},
        {WizardView::Licence, true, false},    {WizardView::Nwa, true, false},
        {WizardView::Selection, true, false},  {WizardView::Installing, true, false},
        {WizardView::Language, false, true},   {WizardView::Licence, false, true},
        {WizardView::Installing, false, true},
    };
    CKCustomCaption windowless;
    for (const Case& c : cases)
    {
        // A new object for each case, so helpShown starts at 0.
        Caption t(c.withHelp ? L"C:\\help\\setup.chm" : L"");
        t.caption.UpdateThirdButton(c.view, windowless);
        const std::string at = std::to_string(int(c.view)) + (c.withHelp ? " help" : " no help");
        EXPECT_EQ(t.caption.IsThirdButtonAbout(), c.about) << at;
        EXPECT_EQ(t.caption.GetTooltipText(CKCustomCaption::Help),
                  c.about ? L"text:ids-capt-about" : L"text:ids-capt-help")
            << at;
        if (!c.about)
        {
            // Pressed, it opens the help (the About box is the other answer).
            CViewBase::Context context;
            t.caption.OnThirdButton(c.view, nullptr, context);
            EXPECT_EQ(t.helpShown, 1) << at;
        }
    }
}

TEST(MainCaption, TooltipsNameTheButtons)
{
    Caption t(L"");
    EXPECT_EQ(t.caption.GetTooltipText(CKCustomCaption::Close), L"text:ids-capt-close");
    EXPECT_EQ(t.caption.GetTooltipText(CKCustomCaption::Minimize), L"text:ids-capt-minimise");
    EXPECT_EQ(t.caption.GetTooltipText(CKCustomCaption::Maximize), L"");
}

TEST(MainCaption, OnlyTheAboutButtonDrawsTheSkinsPicture)
{
    KMemDC dc(::CreateCompatibleDC(nullptr));
    BITMAPINFO info{};
    // The negative height makes the rows run from top to bottom. The 24 by 24 button fits inside
    // the 32 by 32 bitmap.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    KBitmapHandle bitmap(::CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // Kept to be selected back at the end, because a bitmap cannot be deleted while a device
    // context holds it.
    const HGDIOBJ old = ::SelectObject(dc.get(), bitmap.get());
    const RECT rect{0, 0, 24, 24};
    CKCustomCaption windowless;
    Caption t(L"C:\\help\\setup.chm");
    // Without the pictures the caption draws its own button.
    EXPECT_FALSE(t.caption.DrawButton(dc.get(), CKCustomCaption::Help, CKCustomCaption::Normal, rect));

    auto appearance = DemoAppearance();
    t.caption.LoadPictures(appearance.get());
    // Drawing needs both the loaded pictures and the About role, so both are set up before the
    // three states are tried.
    t.caption.UpdateThirdButton(WizardView::Language, windowless);
    for (int state : {CKCustomCaption::Normal, CKCustomCaption::Hot, CKCustomCaption::Pressed})
        EXPECT_TRUE(t.caption.DrawButton(dc.get(), CKCustomCaption::Help, state, rect)) << state;
    // The pictures are loaded by now, yet the close button is still left to the caption.
    EXPECT_FALSE(t.caption.DrawButton(dc.get(), CKCustomCaption::Close, CKCustomCaption::Normal, rect));
    // As the help button it is the caption's own again.
    t.caption.UpdateThirdButton(WizardView::Licence, windowless);
    EXPECT_FALSE(t.caption.DrawButton(dc.get(), CKCustomCaption::Help, CKCustomCaption::Normal, rect));
    ::SelectObject(dc.get(), old);
}
