/*
 * Loads dialog templates from the test program's own resources and checks that they are parsed,
 * written back and rewritten for right-to-left reading as intended. Rewrite changes a template in
 * place, so each test that calls it starts from a fresh copy from LoadTemplate. Serialize feeds
 * Parse twice: with the whole buffer to prove the round trip, and with shortened sizes to prove
 * the error. The expected positions are spelled out as sums, so that the mirroring can be followed
 * in them.
 */
#include "KDialogTemplate.h"
#include "KException.h"
#include "KGUIResource.h"
#include <gtest/gtest.h>

namespace
{
CKDialogTemplate LoadTemplate(int id)
{
    // A null name stands for the running executable, so the templates have to be linked into the
    // test program itself.
    return CKDialogTemplate::Load(GetModuleHandleW(nullptr), id);
}

void ExpectSameItems(const CKDialogTemplate& a, const CKDialogTemplate& b)
{
    // ASSERT leaves only this helper, not the calling test; here it stops the loop from indexing
    // past the shorter list.
    ASSERT_EQ(a.items.size(), b.items.size());
    for (size_t i = 0; i < a.items.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.items[i].id, b.items[i].id);
        EXPECT_EQ(a.items[i].style, b.items[i].style);
        EXPECT_EQ(a.items[i].exStyle, b.items[i].exStyle);
        EXPECT_EQ(a.items[i].x, b.items[i].x);
        EXPECT_EQ(a.items[i].cx, b.items[i].cx);
        EXPECT_EQ(a.items[i].ClassName(), b.items[i].ClassName());
        EXPECT_EQ(a.items[i].title.name, b.items[i].title.name);
    }
}
} // namespace

TEST(KDialogTemplate, ReadsTheMessageTemplate)
{
    const CKDialogTemplate t = LoadTemplate(IDD_KMESSAGEBOX);
    EXPECT_EQ(t.cx, 338);
    EXPECT_EQ(t.cy, 68);
    EXPECT_TRUE(t.hasFont);
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.typeface, L"MS Shell Dlg");
    ASSERT_EQ(t.items.size(), 5u);
    EXPECT_EQ(t.items[0].id, DWORD(IDC_KMSG_PICTURE));
    // Window class names ignore case, so the test does not depend on the spelling ClassName
    // returns.
    EXPECT_EQ(_wcsicmp(t.items[0].ClassName().c_str(), L"Static"), 0);
    EXPECT_TRUE(t.items[0].exStyle & WS_EX_TRANSPARENT);
    EXPECT_EQ(t.items[1].id, DWORD(IDC_KMSG_TEXT));
    EXPECT_EQ(t.items[1].x, 52);
    EXPECT_EQ(t.items[4].id, DWORD(IDC_KMSG_BUTTON_A));
    EXPECT_EQ(_wcsicmp(t.items[4].ClassName().c_str(), L"Button"), 0);
    EXPECT_EQ(t.items[4].x, 251);
}

TEST(KDialogTemplate, WrittenFormReadsBackTheSame)
{
    for (int id : {IDD_KMESSAGEBOX, IDD_KWAITDIALOG, 300, 310})
    {
        SCOPED_TRACE(id);
        const CKDialogTemplate t = LoadTemplate(id);
        const std::vector<DWORD> bytes = t.Serialize();
        // Parse counts in bytes while Serialize returns DWORDs, hence the factor.
        const CKDialogTemplate back = CKDialogTemplate::Parse(bytes.data(), bytes.size() * sizeof(DWORD));
        EXPECT_EQ(back.title, t.title);
        // The written form carries the font flag even where the loaded style lacked it; no other
        // style bit may differ.
        EXPECT_EQ(back.style, t.style | DS_SETFONT);
        EXPECT_EQ(back.cx, t.cx);
        EXPECT_EQ(back.typeface, t.typeface);
        ExpectSameItems(t, back);
    }
}

TEST(KDialogTemplate, ReadsTheOldForm)
{
    const CKDialogTemplate t = LoadTemplate(300);
    EXPECT_EQ(t.title, L"Old form");
    EXPECT_EQ(t.cx, 200);
    ASSERT_EQ(t.items.size(), 4u);
    EXPECT_EQ(t.items[0].title.name, L"Left");
    EXPECT_EQ(t.items[1].id, 302u);
    // This is the item Rewrite drops, which is why the later tests on this template expect three
    // items.
    EXPECT_TRUE(t.items[3].IsActiveX());
}

TEST(KDialogTemplate, RightToLeftAlignsPlainTextsRightAndMirrorsPositions)
{
    CKDialogTemplate t = LoadTemplate(300);
    CKDialogTemplate::RewriteOptions options;
    options.rightToLeftText = true;
    options.mirror = true;
    t.Rewrite(options);
    ASSERT_EQ(t.items.size(), 3u) << "the ActiveX item is dropped";
    // LTEXT becomes right-aligned; CTEXT keeps its centring.
    EXPECT_EQ(t.items[0].style & SS_TYPEMASK, DWORD(SS_RIGHT));
    // Static types are values in the low bits, not separate flags, so they are compared as a whole
    // through the mask.
    EXPECT_EQ(t.items[1].style & SS_TYPEMASK, DWORD(SS_CENTER));
    for (const KDialogItemTemplate& item : t.items)
        EXPECT_EQ(item.exStyle & (WS_EX_RIGHT | WS_EX_RTLREADING), DWORD(WS_EX_RIGHT | WS_EX_RTLREADING));
    // A mirrored item starts at the dialog's width less its own x and width: x 10 with width 80
    // gives 110, x 100 with width 60 gives 40.
    EXPECT_EQ(t.items[0].x, 200 - 10 - 80);
    EXPECT_EQ(t.items[1].x, 200 - 100 - 60);
    // The push button is no static: its style keeps its own bits.
    EXPECT_EQ(t.items[2].style & 0xF, DWORD(BS_PUSHBUTTON));
}

TEST(KDialogTemplate, AnItemThatKeepsItsPlaceStaysPutInEitherMirroring)
{
    // Item 0 (x 10, width 80) keeps its place, item 1 (x 100, width 60) follows the mirror. The
    // platform mirrors a mirrored layout itself, so there the kept item is the one moved.
    struct Case
    {
        bool byLayout;
        // Both ways look the same on screen. By layout, item 0 is stored at 110 and the platform
        // flips it back to 10, while item 1 stays stored at 100 and appears at 40.
        short keptX, followingX;
        DWORD dialogExStyle;
        DWORD textAlign;
    } cases[] = {
        {false, 10, 200 - 100 - 60, 0, DWORD(SS_RIGHT)},
        {true, 200 - 10 - 80, 100, WS_EX_LAYOUTRTL | WS_EX_RTLREADING, DWORD(SS_LEFT)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.byLayout);
        CKDialogTemplate t = LoadTemplate(300);
        CKDialogTemplate::RewriteOptions options;
        options.rightToLeftText = true;
        options.mirror = true;
        options.mirrorByLayout = c.byLayout;
        // The hook has to run before the positions are computed, since it decides for each item
        // whether it takes part.
        options.itemHook = [](KDialogItemTemplate& item) { item.followsMirror = item.title.name != L"Left"; };
        t.Rewrite(options);
        ASSERT_EQ(t.items.size(), 3u);
        EXPECT_EQ(t.items[0].x, c.keptX);
        EXPECT_EQ(t.items[1].x, c.followingX);
        EXPECT_EQ(t.exStyle & (WS_EX_LAYOUTRTL | WS_EX_RTLREADING), c.dialogExStyle);
        // Under a mirrored layout the text's start is already on the right.
        EXPECT_EQ(t.items[0].style & SS_TYPEMASK, c.textAlign);
        EXPECT_TRUE(t.items[0].exStyle & WS_EX_RTLREADING);
    }
}

TEST(KDialogTemplate, WithoutFlagsOnlyActiveXItemsGo)
{
    CKDialogTemplate t = LoadTemplate(300);
    t.Rewrite({});
    ASSERT_EQ(t.items.size(), 3u);
    EXPECT_EQ(t.items[0].x, 10);
    EXPECT_EQ(t.items[0].exStyle & WS_EX_RTLREADING, 0u);
}

TEST(KDialogTemplate, HooksSeeTheHeaderAndEveryItemBeforeTheRewrite)
{
    CKDialogTemplate t = LoadTemplate(310);
    CKDialogTemplate::RewriteOptions options;
    options.mirror = true;
    int items = 0;
    // Widening the header here must already count when the items are mirrored.
    options.headerHook = [](CKDialogTemplate& header) { header.cx = 300; };
    options.itemHook = [&](KDialogItemTemplate& item) {
        ++items;
        if (item.id == 311)
            item.cx = 100;
    };
    t.Rewrite(options);
    EXPECT_EQ(items, 3);
    EXPECT_EQ(t.cx, 300);
    // The sum is 190 and comes out only if both hooks ran first: 300 is the header hook's width,
    // 100 the item hook's.
    EXPECT_EQ(t.items[0].x, 300 - 10 - 100);
}

TEST(KDialogTemplate, TruncatedTemplateRaises)
{
    const std::vector<DWORD> bytes = LoadTemplate(IDD_KMESSAGEBOX).Serialize();
    // The buffer itself stays whole, so Parse has to go by the size it is given. The last size
    // drops two full DWORDs, more than padding to a DWORD boundary could explain, so real data is
    // cut off.
    for (size_t size : {size_t(0), size_t(3), size_t(20), bytes.size() * 4 - 8})
    {
        SCOPED_TRACE(size);
        EXPECT_THROW(CKDialogTemplate::Parse(bytes.data(), size), CKException);
    }
}

TEST(KDialogTemplate, MissingResourceRaises)
{
    // No resource has this id; Load must throw rather than return an empty template.
    EXPECT_THROW(LoadTemplate(4711), CKException);
}
