// The frame's passes over its children: repainting them over the background, taking over the
// skinned list and combo boxes, and the template's initial strings.
#include "KComboBox.h"
#include "KDialog.h"
#include "KDialogAppeareaceDef.h"
#include "KDialogInitData.h"
#include "KGuiTestUtil.h"
#include "KListBox.h"
#include "KTestSupport.h"
#include "KTestWindows.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <map>

using namespace std::chrono_literals;

namespace
{
std::map<HWND, std::atomic<int>*> g_counters; // written on the dialog's thread before the test reads

// Adds one to the counter whose address came with the subclass, then passes the message on so the
// control still paints and validates itself. The counter is atomic because the test reads it from
// another thread.
LRESULT CALLBACK CountPaints(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    if (message == WM_PAINT)
        ++*reinterpret_cast<std::atomic<int>*>(data);
    return DefSubclassProc(wnd, message, wParam, lParam);
}

// Makes a deferred item on the dialog's thread: wParam is the id, the result its window.
const UINT WM_MAKE_ITEM = WM_APP + 1;

class ListsDialog : public CKDialog<ListsDialog>
{
public:
    enum
    {
        IDD = 340
    };
    std::atomic<int> textPaints{0}, farPaints{0};
    std::atomic<int> madeHooks{0};
    std::atomic<bool> skinnedWhenMade{false};

protected:
    BOOL OnInitDialog() override
    {
        CKDialogBase::OnInitDialog();
        SetWindowSubclass(GetDlgItem(343), CountPaints, 1, DWORD_PTR(&textPaints));
        SetWindowSubclass(GetDlgItem(344), CountPaints, 1, DWORD_PTR(&farPaints));
        return TRUE;
    }
    bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) override
    {
        if (message != WM_MAKE_ITEM)
            return false;
        result = LRESULT(MakeDeferredItem(int(wParam)));
        return true;
    }
    void OnDeferredItemMade(HWND item) override
    {
        ++madeHooks;
        skinnedWhenMade = CKSubclassWnd::FromHandle(item) != nullptr;
    }
};

struct ListsRun
{
    ListsDialog dialog;
    std::unique_ptr<ktest::WindowThread> thread;
    HWND hwnd = nullptr;
    // setUp runs on the test's thread before the dialog is made.
    explicit ListsRun(const std::function<void(ListsDialog&)>& setUp = nullptr)
    {
        if (setUp)
            setUp(dialog);
        thread = std::make_unique<ktest::WindowThread>([this] { dialog.DoModal(nullptr); });
        hwnd = ktest::WaitForWindow(thread->Id(), 10s);
        if (hwnd)
            ktest::WaitShown(hwnd, 10s);
    }
    ~ListsRun()
    {
        if (hwnd)
            PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
        thread->WaitDone(10s);
    }
    // Waits until the dialog's thread has painted everything that was pending.
    void Settle() const
    {
        int before = -1;
        for (int i = 0; i < 40; ++i)
        {
            SendMessageW(hwnd, WM_NULL, 0, 0);
            std::this_thread::sleep_for(50ms);
            const int now = dialog.textPaints + dialog.farPaints;
            if (now == before)
                return;
            before = now;
        }
    }
};

// Reads back the strings of a combo box or a list box. The buffer holds 63 characters and the
// zero, so longer items must not be used. A missing control or an error reply gives an empty list.
std::vector<std::wstring> Items(HWND control, bool combo)
{
    std::vector<std::wstring> items;
    const int count = int(SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        wchar_t text[64] = {};
        SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(i), LPARAM(text));
        items.push_back(text);
    }
    return items;
}

// The demo skin as the one appearance, for one test.
struct DemoSkin
{
    CKDialogAppeareaceDef appearance;
    DemoSkin()
    {
        appearance.SetLanguage(L"en-uk");
        appearance.GetSkin().LoadFile(KTEST_BUILT("media/demo"));
        // Must follow LoadFile, since it builds the skin from the document that call filled.
        appearance.GetSkin().LoadSkin(&appearance.GetSkin().GetDocument());
        CKDialogBase::SetAppearance(&appearance);
    }
    ~DemoSkin() { CKDialogBase::SetAppearance(nullptr); }
    COLORREF Color(const wchar_t* id)
    {
        // An unknown id fails the test by name and leaves black as the result.
        COLORREF c = 0;
        EXPECT_TRUE(appearance.GetSkin().GetColor(id, c)) << id;
        return c;
    }
};
} // namespace

TEST(KDialogFramePasses, PaintingTheBackgroundRepaintsTheChildrenItCovers)
{
    ListsRun run;
    ASSERT_NE(run.hwnd, nullptr);
    run.Settle();
    const int text = run.dialog.textPaints, away = run.dialog.farPaints;
    // Only the dialog's own area over the text is painted again, as when something uncovers it.
    RECT over = ktest::ScreenRect(GetDlgItem(run.hwnd, 343));
    MapWindowPoints(HWND_DESKTOP, run.hwnd, reinterpret_cast<POINT*>(&over), 2);
    // RDW_NOCHILDREN keeps the children out of the invalidation, so a further paint of the text
    // has to come from the frame's own pass.
    RedrawWindow(run.hwnd, &over, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN);
    run.Settle();
    EXPECT_GT(run.dialog.textPaints, text) << "the text under the repainted background paints again";
    EXPECT_EQ(run.dialog.farPaints, away) << "a child outside the area is left alone";
}

TEST(KDialogFramePasses, TemplateInitialisationDataFillsTheLists)
{
    ListsRun run;
    ASSERT_NE(run.hwnd, nullptr);
    EXPECT_EQ(Items(GetDlgItem(run.hwnd, 341), true), (std::vector<std::wstring>{L"Alpha", L"Beta"}));
    // The record of an unknown kind is skipped.
    EXPECT_EQ(Items(GetDlgItem(run.hwnd, 342), false), (std::vector<std::wstring>{L"Gamma"}));
}

TEST(KDialogFramePasses, InitialisationDataRecordsAreCheckedForTheirLength)
{
    auto bytes = [](std::initializer_list<unsigned> values) {
        std::vector<BYTE> b;
        for (unsigned v : values)
            b.push_back(BYTE(v));
        return b;
    };
    struct Case
    {
        const char* name;
        std::vector<BYTE> data;
        bool raises;
        // Not looked at when raises is set.
        size_t entries;
    };
    // A record is a control id and a message of two bytes each, a four-byte length, then the text,
    // low byte first. In the third case 5, 0 is control 5, 0x03, 0x04 is 0x0403, and the length 3
    // covers "ab" and its zero. Length 9 with three bytes left raises, as does a header of six
    // bytes instead of eight. A zero id ends the data, but so does running out after a whole
    // record.
    const Case cases[] = {
        {"empty", {}, false, 0},
        {"terminator only", bytes({0, 0}), false, 0},
        {"one string, no terminator", bytes({5, 0, 0x03, 0x04, 3, 0, 0, 0, 'a', 'b', 0}), false, 1},
        {"length past the end", bytes({5, 0, 0x03, 0x04, 9, 0, 0, 0, 'a', 'b', 0}), true, 0},
        {"header cut short", bytes({5, 0, 0x03, 0x04, 3, 0}), true, 0},
        {"text without its zero", bytes({5, 0, 0x01, 0x04, 2, 0, 0, 0, 'a', 'b', 0, 0}), false, 1},
    };
    for (const Case& c : cases)
    {
        if (c.raises)
        {
            EXPECT_THROW(CKDialogInitData::Parse(c.data.data(), c.data.size()), CKException) << c.name;
            continue;
        }
        const auto entries = CKDialogInitData::Parse(c.data.data(), c.data.size());
        ASSERT_EQ(entries.size(), c.entries) << c.name;
        if (!entries.empty())
        {
            EXPECT_EQ(entries[0].controlId, 5) << c.name;
            EXPECT_EQ(entries[0].text, L"ab") << c.name;
        }
    }
    // Indexes 2 and 5 are places in the table above, so new cases must not shift them. They show
    // the stored codes translated: 0x0403 to CB_ADDSTRING and 0x0401 to LB_ADDSTRING.
    EXPECT_EQ(CKDialogInitData::Parse(cases[2].data.data(), cases[2].data.size())[0].message,
              UINT(CB_ADDSTRING));
    EXPECT_EQ(CKDialogInitData::Parse(cases[5].data.data(), cases[5].data.size())[0].message,
              UINT(LB_ADDSTRING));
}

TEST(KDialogFramePasses, SkinnedListAndComboBoxesDrawInTheSkinsColours)
{
    // Declared before the run, so it is destroyed after it: the appearance is still set while the
    // dialog closes.
    DemoSkin skin;
    ListsRun run;
    ASSERT_NE(run.hwnd, nullptr);
    HWND combo = GetDlgItem(run.hwnd, 341), list = GetDlgItem(run.hwnd, 342);
    // The cast gives null both when no object is attached to the window and when it is of another
    // class.
    auto* comboCtl = dynamic_cast<CKComboBox*>(CKSubclassWnd::FromHandle(combo));
    auto* listCtl = dynamic_cast<CKListBox*>(CKSubclassWnd::FromHandle(list));
    ASSERT_NE(comboCtl, nullptr) << "the owner-drawn combo box is taken over by the frame";
    ASSERT_NE(listCtl, nullptr) << "the list box is taken over by the frame";
    EXPECT_EQ(comboCtl->m_itemBkColor, skin.Color(L"c-sel"));
    EXPECT_EQ(listCtl->m_selTextColor, skin.Color(L"c-sel-text"));
    EXPECT_EQ(listCtl->m_textColor, skin.Color(L"c-text"));

    // The dialog hands the list's item drawing on to it: a selected item in the selection colour.
    ktest::PixelCanvas canvas(100, 20, 0xFF000000);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_LISTBOX;
    item.CtlID = 342;
    item.itemID = 0;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = ODS_SELECTED;
    item.hwndItem = list;
    item.hDC = canvas.dc();
    item.rcItem = {0, 0, 100, 20};
    // Sent to the dialog, as the system does for an owner-drawn child, so the test covers the
    // forwarding as well as the drawing.
    SendMessageW(run.hwnd, WM_DRAWITEM, 342, LPARAM(&item));
    const COLORREF sel = skin.Color(L"c-sel");
    // COLORREF keeps red in its low byte while the canvas gives red in the high one, so the parts
    // are reordered: 0x00332211 becomes 0x112233.
    EXPECT_EQ(canvas.rgb(98, 2),
              uint32_t(GetRValue(sel)) << 16 | uint32_t(GetGValue(sel)) << 8 | GetBValue(sel));
}

TEST(KDialogFramePasses, ADeferredItemIsMadeOnRequestAsTheTemplateWouldHaveMadeIt)
{
    DemoSkin skin;
    struct Made
    {
        RECT rect;
        LONG style, exStyle;
        HFONT font;
        std::vector<std::wstring> items;
        bool skinned;
        HWND before, after;
    };
    auto describe = [](HWND dialog, HWND combo) {
        RECT rc = ktest::ScreenRect(combo);
        MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rc), 2);
        return Made{rc,
                    GetWindowLongW(combo, GWL_STYLE),
                    GetWindowLongW(combo, GWL_EXSTYLE),
                    reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0)),
                    Items(combo, true),
                    dynamic_cast<CKComboBox*>(CKSubclassWnd::FromHandle(combo)) != nullptr,
                    GetWindow(combo, GW_HWNDPREV),
                    GetWindow(combo, GW_HWNDNEXT)};
    };
    // Left to right and mirrored: the deferred combo box matches the one the template makes.
    for (const bool mirrored : {false, true})
    {
        SCOPED_TRACE(mirrored ? "mirrored" : "left to right");
        auto direction = [mirrored](ListsDialog& d) { d.SetRightToLeft(mirrored, mirrored); };
        Made expected{};
        {
            ListsRun plain(direction);
            ASSERT_NE(plain.hwnd, nullptr);
            expected = describe(plain.hwnd, GetDlgItem(plain.hwnd, 341));
            EXPECT_EQ(expected.before, nullptr) << "the first item of the template";
            EXPECT_EQ(expected.after, GetDlgItem(plain.hwnd, 342));
        }
        ListsRun run([&](ListsDialog& d) {
            direction(d);
            d.DeferItem(341);
        });
        ASSERT_NE(run.hwnd, nullptr);
        EXPECT_EQ(GetDlgItem(run.hwnd, 341), nullptr) << "not made with the dialog";
        EXPECT_NE(GetDlgItem(run.hwnd, 342), nullptr);
        EXPECT_EQ(SendMessageW(run.hwnd, WM_MAKE_ITEM, 999, 0), 0) << "no deferred item of that id";

        HWND combo = reinterpret_cast<HWND>(SendMessageW(run.hwnd, WM_MAKE_ITEM, 341, 0));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(GetDlgItem(run.hwnd, 341), combo);
        EXPECT_EQ(GetParent(combo), run.hwnd);
        const Made made = describe(run.hwnd, combo);
        EXPECT_TRUE(EqualRect(&made.rect, &expected.rect))
            << made.rect.left << "," << made.rect.top << " " << made.rect.right << "," << made.rect.bottom;
        EXPECT_EQ(made.style, expected.style);
        EXPECT_EQ(made.exStyle, expected.exStyle);
        EXPECT_EQ(made.font, expected.font) << "the skin's font, over the dialog's";
        EXPECT_EQ(made.items, expected.items) << "the template's initial strings";
        EXPECT_TRUE(made.skinned);
        EXPECT_EQ(made.before, nullptr) << "the template's place in the tab order";
        EXPECT_EQ(made.after, GetDlgItem(run.hwnd, 342));
        EXPECT_EQ(run.dialog.madeHooks, 1);
        EXPECT_FALSE(run.dialog.skinnedWhenMade) << "the hook comes before the skin";

        // Asked again: the same window, no second one.
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(run.hwnd, WM_MAKE_ITEM, 341, 0)), combo);
        EXPECT_EQ(run.dialog.madeHooks, 1);
    }
}
