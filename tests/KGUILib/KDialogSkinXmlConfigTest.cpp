/*
 * Loads a small skin from a temporary directory and checks what the skin and appearance classes
 * make of it. SetUp writes the XML and a mix of good and damaged pictures; Load then sets language
 * and scale, reads the file and applies it to the appearance object. The tests query strings,
 * colours, fonts, control attributes, form records and pictures, so their expected values trace
 * back to elements of kSkin and to the files SetUp wrote. The tests without the fixture cover
 * static helpers, font heights and image decoding.
 */
#include "KDialogAppeareaceDef.h"
#include "KDialogSkinXmlConfig.h"
#include "KFileUtilities.h"
#include "KGuiTestUtil.h"
#include "KTestSupport.h"
#include <gtest/gtest.h>

namespace
{
// Several entries are wrong or doubled on purpose, so look for the test that uses one before
// tidying it. The second f-plain and c-orange must lose to the first; c-short and c-name are not
// six-digit values; f-nosize lacks its size; "TRUE" differs from "true". In the general form the
// first class element is caption-like, ahead of the one whose id is "general", which separates
// lookups by position from lookups by id. It is a raw string, so the backslashes in paths stand
// for themselves.
const wchar_t* const kSkin = LR"(<?xml version="1.0" encoding="utf-8"?>
<skin>
  <strings>
    <string id="ids-ok" lang="en-uk" text="OK"/>
    <string id="ids-ok" lang="de" text="Ja"/>
    <string id="ids-only-de" lang="de" text="Nur Deutsch"/>
    <string id="ids-a/b[&quot;c&quot;]" lang="en-uk" text="odd id"/>
    <string id="ids-title" lang="en-uk" text="Main title"/>
  </strings>
  <fonts>
    <font id="f-plain" face="Arial" size="8.5"/>
    <font id="f-bold" face="Arial" size="10" bold="true" italic="TRUE"/>
    <font id="f-shouty" face="Arial" size="10" bold="TRUE"/>
    <font id="f-nosize" face="Arial"/>
    <font id="f-plain" face="Courier New" size="20"/>
    <fontadjustments>
      <fontadjustment lang="de" id="f-plain" offset="1" face="Tahoma"/>
    </fontadjustments>
  </fonts>
  <colors>
    <color id="c-orange" value="#ff8000"/>
    <color id="c-half" value="#010203" opacity="128"/>
    <color id="c-orange" value="#000000"/>
    <color id="c-short" value="#fff"/>
    <color id="c-name" value="red"/>
    <color id="c-white" value="#FFFFFF"/>
    <color id="c-blue" value="#0000ff"/>
    <color id="c-green" value="#00ff00"/>
    <color value="#123456"/>
  </colors>
  <images>
    <image id="img-ok" value="Resources\ok.png"/>
    <image id="img-missing" value="Resources\missing.png"/>
    <image id="img-broken" value="Resources\broken.png"/>
    <image value="Resources\ok.png"/>
  </images>
  <controlimages path="Controls"/>
  <nonclient type="IMAGES" dir="Frame"/>
  <forms>
    <form id="general">
      <class id="caption-like" font="f-bold" color="c-blue"/>
      <class id="general" color="c-orange" font="f-plain"/>
      <classes>
        <class id="button" color="c-white" bkcolor="c-blue" color-r="c-green"/>
        <class id="caption" color="c-green" font="f-bold"/>
      </classes>
      <controls>
        <control id="okbutton" text="ids-ok" color="c-half"/>
      </controls>
    </form>
    <form id="main" text="ids-title">
      <class id="general" color="c-green"/>
      <classes>
        <class id="radio" color="c-blue" bkcolor="c-blue"/>
        <class id="list" color="c-blue" selcolor="c-orange" seltxtcolor="c-white"/>
        <class id="text" font="f-shouty" align="left"/>
      </classes>
      <controls>
        <control id="next" font="f-plain" color="c-orange" color-s="c-green" align="right"/>
      </controls>
      <background type="image" path="Resources\ok.png" imagemode="Stretch"/>
    </form>
    <form id="plain">
      <background type="color" color="c-blue"/>
    </form>
  </forms>
</skin>
)";

// Reads back what GDI holds for the handle, so the tests check the font that was really created
// and not the request. If the handle is no font, the structure stays zeroed.
LOGFONTW FontOf(HFONT font)
{
    LOGFONTW lf{};
    ::GetObjectW(font, sizeof(lf), &lf);
    return lf;
}

// SetUp prepares the files but does not load them, so a test can damage, replace or delete one
// before it calls Load.
class SkinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::wstring res = dir / L"Resources";
        CKFileUtilities::BuildDirectory(res);
        CKFileUtilities::BuildDirectory(dir / L"Frame");
        CKFileUtilities::BuildDirectory(dir / L"Controls");
        ktest::WriteSolidPng(res + L"\\ok.png", 4, 4, 0xFF102030);
        // This file exists but cannot be decoded, whereas img-missing has no file at all. Both
        // cases must end without a picture.
        ktest::WriteBytes(res + L"\\broken.png", "not a picture");
        ktest::WriteSolidPng(dir / L"Frame\\caption.png", 8, 30, 0xFF202020);
        ktest::WriteSolidPng(dir / L"Frame\\edge_left.png", 3, 3, 0xFF202020);
        // The close button gets three states here. The picture test expects an entry at index 2
        // and none at index 3.
        for (const wchar_t* state : {L"n", L"s", L"r"})
            ktest::WriteSolidPng(dir / (std::wstring(L"Frame\\btn_close_") + state + L".png"), 10, 10,
                                 0xFFFF0000);
        // The help button has pictures but no "n": it gets no caption button at all.
        ktest::WriteSolidPng(dir / L"Frame\\btn_help_s.png", 10, 10, 0xFFFF0000);
        // Half-transparent white, so that premultiplying changes the pixel and doing it twice
        // would show.
        ktest::WriteSolidPng(dir / L"Controls\\button_n.png", 6, 6, 0x80FFFFFF);
        ktest::WriteSolidPng(dir / L"Controls\\Prog_bar_full.png", 6, 6, 0xFFFFFFFF);
        ktest::WriteBytes(dir / L"Controls\\check_on_n.png", "not a picture");
        // The file starts with a UTF-8 byte order mark, which the loader has to accept.
        ktest::WriteBytes(dir / L"SkinningConfig.xml", std::string("\xEF\xBB\xBF") + KWideToUtf8Test(kSkin));
    }
    static std::string KWideToUtf8Test(const std::wstring& w)
    {
        // The first call measures, the second converts. Passing the length instead of -1 keeps the
        // terminator out of the count, so the string has exactly n bytes.
        int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
        std::string s(size_t(n), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), &s[0], n, nullptr, nullptr);
        return s;
    }
    // Language and scale are set before the skin is applied, so the fonts made from it start out
    // with the right adjustments and size.
    void Load(const std::wstring& language = L"en-uk", double scale = 1.0)
    {
        appearance.SetLanguage(language);
        appearance.SetDisplayScale(scale);
        skin().LoadFile(dir.Path());
        skin().LoadSkin(&skin().GetDocument());
    }
    CKDialogSkinXmlConfig& skin() { return appearance.GetSkin(); }

    // Declared before appearance and so destroyed after it: the directory outlives the object that
    // reads pictures from it.
    ktest::TempDir dir;
    CKDialogAppeareaceDef appearance;
    // Links control numbers to names in the skin. The gaps are intended: next has a node in the
    // main form, okbutton only in the general form, and back in neither.
    CNameMap mainMap{L"main", {{1, L"okbutton"}, {12, L"next"}, {13, L"back"}}};
};
} // namespace

TEST_F(SkinTest, StringsFollowTheCurrentLanguageWithoutFallback)
{
    Load(L"de");
    EXPECT_EQ(skin().GetString(L"ids-ok").value_or(L"none"), L"Ja");
    EXPECT_EQ(skin().GetString(L"ids-title").value_or(L"none"), L"none"); // only in English
    // No reload follows the switch, so the lookup has to use the language in force at the time of
    // the call.
    appearance.SetLanguage(L"en-uk");
    EXPECT_EQ(skin().GetString(L"ids-ok").value_or(L"none"), L"OK");
    // Slash, brackets and quotes in an id must be matched literally and not read as part of a
    // search path. The next check shows that the leading part alone finds nothing.
    EXPECT_EQ(skin().GetString(L"ids-a/b[\"c\"]").value_or(L"none"), L"odd id");
    EXPECT_EQ(skin().GetString(L"ids-a").value_or(L"none"), L"none");
    appearance.SetLanguage(L"");
    EXPECT_EQ(skin().GetString(L"ids-only-de").value_or(L"none"), L"Nur Deutsch"); // any language
    EXPECT_EQ(skin().GetString(L"").value_or(L"none"), L"none");
    // The form's text attribute is itself a string id: main names ids-title, which leads to "Main
    // title".
    EXPECT_EQ(skin().GetFormText(mainMap).value_or(L"none"), L"Main title");
}

TEST(KDialogSkinXmlConfig, UnescapeLineBreaks)
{
    // The inputs hold a backslash and an n as two characters, and each such pair becomes one line
    // feed. A backslash at the end with nothing after it stays as it is.
    const struct
    {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"", L""},           {L"no breaks", L"no breaks"}, {L"one\\ntwo", L"one\ntwo"},
        {L"\\n\\n", L"\n\n"}, {L"end\\n", L"end\n"},        {L"a backslash \\", L"a backslash \\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CKDialogSkinXmlConfig::UnescapeLineBreaks(c.text), c.expected) << c.text;
}

TEST_F(SkinTest, ColoursParseAndTheFirstOfAnIdWins)
{
    Load();
    // The XML gives red first, while a COLORREF keeps red in its lowest byte, so the expected
    // values go through RGB. A colour without an opacity attribute counts as 255. The last row
    // shows that ids are case-sensitive.
    struct Case
    {
        const wchar_t* id;
        bool found;
        COLORREF color;
        BYTE opacity;
    } cases[] = {{L"c-orange", true, RGB(0xFF, 0x80, 0x00), 255},
                 {L"c-half", true, RGB(1, 2, 3), 128},
                 {L"c-short", false, 0, 0},
                 {L"c-name", false, 0, 0},
                 {L"C-ORANGE", false, 0, 0}};
    for (const Case& c : cases)
    {
        // Starts from a value no row expects, so a colour reported as found but never written
        // fails the comparison.
        COLORREF color = 0xDEAD;
        BYTE opacity = 0;
        EXPECT_EQ(skin().GetColor(c.id, color, &opacity), c.found) << c.id;
        if (c.found)
        {
            EXPECT_EQ(color, c.color) << c.id;
            EXPECT_EQ(opacity, c.opacity) << c.id;
        }
    }
}

TEST_F(SkinTest, FontsTakeLanguageAdjustmentsAndTheDisplayScale)
{
    // 8.5 + 1 at 120 dpi: round(9.5 * 1.25) = 12 points = 16 pixels at 96 dpi.
    Load(L"de", 1.25);
    HFONT font = nullptr;
    ASSERT_TRUE(skin().GetFont(L"f-plain", font));
    EXPECT_EQ(FontOf(font).lfHeight, -16);
    EXPECT_STREQ(FontOf(font).lfFaceName, L"Tahoma");
    ASSERT_TRUE(skin().GetFont(L"f-bold", font));
    EXPECT_EQ(FontOf(font).lfWeight, FW_BOLD);
    EXPECT_FALSE(FontOf(font).lfItalic); // "TRUE" is not "true"
    ASSERT_TRUE(skin().GetFont(L"f-shouty", font));
    EXPECT_EQ(FontOf(font).lfWeight, FW_NORMAL);
    // A font without a size is refused, not given a default height.
    EXPECT_FALSE(skin().GetFont(L"f-nosize", font));

    // Another language: no adjustment, and the caption fonts are applied again.
    appearance.SetLanguage(L"en-uk");
    appearance.SetDisplayScale(1.0);
    // The new language and scale reach the fonts through this call. The handles are then asked for
    // again, since the earlier ones stand for the German face and the larger scale.
    skin().ReloadFonts();
    ASSERT_TRUE(skin().GetFont(L"f-plain", font));
    EXPECT_EQ(FontOf(font).lfHeight, -12); // round(8.5) = 9 points
    EXPECT_STREQ(FontOf(font).lfFaceName, L"Arial");
    HFONT bold = nullptr;
    skin().GetFont(L"f-bold", bold);
    // The general form's caption class names f-bold. The record must hold the same handle the
    // lookup returns, or captions would go on using a font from before the reload.
    EXPECT_EQ(appearance.GetGeneralRecord().captionFont, bold);
}

TEST(KFont, CreatePtHeights)
{
    // The height is points times dpi over 72, rounded and negated: 10 * 96 / 72 = 13.33 gives -13,
    // and 9 * 120 / 72 gives -15. The negative sign asks GDI for character height instead of cell
    // height.
    EXPECT_EQ(CKFont::HeightFromPoints(10, 96), -13);
    EXPECT_EQ(CKFont::HeightFromPoints(10, 144), -20);
    EXPECT_EQ(CKFont::HeightFromPoints(9, 120), -15);
    CKFont font;
    // The height comes out as for 96 dpi. No bold flag is passed, so the weight has to stay
    // normal.
    font.CreatePt(10, L"Arial", nullptr, CKFont::Italic | CKFont::Underline | CKFont::Draft);
    LOGFONTW lf = FontOf(font.GetHandle());
    EXPECT_EQ(lf.lfHeight, -13);
    EXPECT_TRUE(lf.lfItalic && lf.lfUnderline);
    EXPECT_EQ(lf.lfQuality, DRAFT_QUALITY);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
}

TEST_F(SkinTest, ControlAttributesFallBackFromControlToClassToTheFormsFirstClass)
{
    Load();
    // The search goes from the control's node to the class for its type and then to the first
    // class element directly under the form. Control 13 is named back but has no node, and main
    // has no button class, so its colour is c-green from the form. The search stays within the
    // form it was given: for a form that does not exist the result is empty, here written as
    // nullptr, and the general form does not step in.
    struct Case
    {
        int id;
        const wchar_t* type;
        const wchar_t* form;
        const wchar_t* attribute;
        const wchar_t* expected;
    } cases[] = {
        {12, L"button", L"main", L"align", L"right"}, // the control itself
        {12, L"button", L"main", L"color", L"c-orange"},
        {99, L"text", L"main", L"align", L"left"},      // not in the map: its class
        {13, L"text", L"main", L"font", L"f-shouty"},   // in the map, no control node: its class
        {13, L"button", L"main", L"color", L"c-green"}, // no such class: the general class
        {99, L"", L"main", L"color", L"c-green"},       // no type name: straight to the general class
        {1, L"button", L"general", L"color", L"c-half"},
        {2, L"button", L"general", L"color", L"c-white"},
        {2, L"text", L"general", L"color", L"c-blue"}, // the first class element, not id "general"
        {2, L"text", L"general", L"font", L"f-bold"},
        {12, L"button", L"missing", L"color", nullptr},
        {12, L"button", L"main", L"nothing", nullptr},
    };
    for (const Case& c : cases)
    {
        auto value = skin().GetControlAttribute(c.id, c.type, c.form, &mainMap, c.attribute);
        EXPECT_EQ(value.value_or(L"none"), c.expected ? c.expected : L"none") << c.id << " " << c.attribute;
    }
    HFONT plain = nullptr, shouty = nullptr, bold = nullptr;
    skin().GetFont(L"f-plain", plain);
    skin().GetFont(L"f-shouty", shouty);
    skin().GetFont(L"f-bold", bold);
    // Control 12 names f-plain itself. Control 50 is not in the map, so its type decides: main's
    // text class has f-shouty. Main has no font for a button, and neither has the general form's
    // button class, so that form's first class supplies f-bold.
    EXPECT_EQ(skin().GetControlFont(12, L"button", mainMap), plain);
    EXPECT_EQ(skin().GetControlFont(50, L"text", mainMap), shouty);
    // The form's general step has no font: the "general" form answers.
    EXPECT_EQ(skin().GetControlFont(50, L"button", mainMap), bold);
    // Unlike single attributes, the text does fall back to the general form: okbutton has no node
    // in main, and its ids-ok there resolves to "OK".
    EXPECT_EQ(skin().GetControlText(1, mainMap).value_or(L"none"), L"OK"); // from the general form
    EXPECT_EQ(skin().GetControlText(12, mainMap).value_or(L"none"), L"none");
}

TEST(KDialogSkinXmlConfig, ControlTypeNames)
{
    // Class names match in whatever case they are written, and extra style bits such as WS_TABSTOP
    // or SS_NOTIFY must not disturb the type. A three-state box counts as a radio button and an
    // owner-drawn one as a plain button. Unknown classes give an empty name, which sends attribute
    // lookups straight to the form's general class.
    struct Case
    {
        const wchar_t* cls;
        DWORD style;
        const wchar_t* type;
    } cases[] = {{L"Button", BS_PUSHBUTTON, L"button"},
                 {L"BUTTON", BS_DEFPUSHBUTTON, L"button"},
                 {L"button", BS_AUTOCHECKBOX, L"check"},
                 {L"button", BS_AUTO3STATE, L"radio"},
                 {L"button", BS_AUTORADIOBUTTON | WS_TABSTOP, L"radio"},
                 {L"button", BS_GROUPBOX, L"group"},
                 {L"button", BS_OWNERDRAW, L"button"},
                 {L"Static", SS_ICON, L"icon"},
                 {L"static", SS_ETCHEDFRAME, L"etched"},
                 {L"static", SS_BITMAP, L"picture"},
                 {L"static", SS_CENTER | SS_NOTIFY, L"text"},
                 {L"static", SS_LEFTNOWORDWRAP, L"text"},
                 {L"ListBox", 0, L"list"},
                 {L"SysListView32", 0, L"list"},
                 {L"ComboBox", CBS_DROPDOWNLIST, L"combo"},
                 {L"msctls_progress32", 0, L"progress"},
                 {L"RichEdit20W", 0, L""},
                 {L"Mine", 0, L""}};
    for (const Case& c : cases)
        EXPECT_EQ(CKDialogSkinXmlConfig::GetControlTypeName(c.cls, c.style), c.type)
            << c.cls << " " << c.style;
}

TEST_F(SkinTest, FormsFillTheirAppearanceRecords)
{
    Load();
    const CKFormAppearance& general = appearance.GetGeneralRecord();
    EXPECT_TRUE(general.generalColor.set);
    EXPECT_EQ(general.generalColor.value, RGB(0xFF, 0x80, 0)); // from id "general", not the first class
    EXPECT_EQ(general.captionColor.value, RGB(0, 0xFF, 0));
    COLORREF c = 0;
    // The button class is stored under 309, and its c-white must be there as a colour and as a
    // ready brush.
    EXPECT_TRUE(general.classColors.Find(309, c));
    EXPECT_EQ(c, RGB(0xFF, 0xFF, 0xFF));
    EXPECT_NE(general.classBrushes.Find(309), nullptr);
    EXPECT_TRUE(general.classStateColors.Find(2, c));

    // The first call builds the record and later calls return the same pointer, so a form's
    // settings are read once and shared.
    CKFormAppearance* main = skin().LoadForm(&mainMap);
    ASSERT_NE(main, &general);
    EXPECT_EQ(skin().LoadForm(&mainMap), main); // created once
    EXPECT_EQ(main->classColors.Size(), 1u);    // "radio" adds nothing; "list" is 308
    EXPECT_TRUE(main->classColors.Find(308, c));
    EXPECT_TRUE(main->listSelColor.set && main->listSelTextColor.set);
    EXPECT_FALSE(main->comboSelColor.set);
    EXPECT_TRUE(main->controlColors.Find(12, c));
    // State colours of a control are keyed by the id in the high word and the state number in the
    // low word: 12 * 65536 + 1 = 786433 holds the color-s of next, which is c-green.
    EXPECT_TRUE(main->controlStateColors.Find(12 * 65536 + 1, c));
    EXPECT_EQ(c, RGB(0, 0xFF, 0));
    // The main record holds one class colour of its own, for 308. With true as the last argument
    // the search goes on into the general record, where 309 is found.
    EXPECT_TRUE(main->classColors.Find(309, c, true)); // linked to the general record
    EXPECT_EQ(main->backgroundKind, CKFormAppearance::BackgroundStretchedImage);
    ASSERT_TRUE(main->backgroundImage);
    EXPECT_EQ(main->backgroundImage->GetWidth(), 4);

    CNameMap plainMap(L"plain", {});
    const CKFormAppearance* plain = skin().LoadForm(&plainMap);
    EXPECT_EQ(plain->backgroundKind, CKFormAppearance::BackgroundColor);
    EXPECT_EQ(plain->backgroundColor, RGB(0, 0, 0xFF));
    CNameMap unknown(L"nowhere", {});
    // Two kinds of failure differ: a form name the skin does not know yields the general record,
    // but a map without a form name yields a null pointer, which callers have to check for.
    EXPECT_EQ(skin().LoadForm(&unknown), &general);
    CNameMap noForm;
    EXPECT_EQ(skin().LoadForm(&noForm), nullptr);

    // Resolution order of control colours: form control, form class, general control, general class.
    EXPECT_TRUE(appearance.ResolveControlColor(&mainMap, 12, 309, c));
    // Control 12 has a colour in main, c-orange, and it wins over the white that the general form
    // gives class 309.
    EXPECT_EQ(c, RGB(0xFF, 0x80, 0));
    // The general form is read without a name map, so its controls keep no colours of their own.
    EXPECT_TRUE(appearance.ResolveControlColor(&mainMap, 1, 309, c));
    EXPECT_EQ(c, RGB(0xFF, 0xFF, 0xFF));
    // Control 77 has no colour of its own and main has none for 309, so the general form's button
    // colour applies. For 312 no class colour turns up either, and main's own general colour comes
    // last.
    EXPECT_TRUE(appearance.ResolveControlColor(&mainMap, 77, 309, c)); // general class
    EXPECT_EQ(c, RGB(0xFF, 0xFF, 0xFF));
    EXPECT_TRUE(appearance.ResolveControlColor(&mainMap, 77, 312, c)); // the form's general colour
    EXPECT_EQ(c, RGB(0, 0xFF, 0));
}

TEST_F(SkinTest, PicturesThatAreMissingOrBrokenAreLeftOut)
{
    Load();
    ASSERT_NE(skin().GetImage(L"img-ok"), nullptr);
    EXPECT_EQ(skin().GetImage(L"img-missing"), nullptr);
    EXPECT_EQ(skin().GetImage(L"img-broken"), nullptr);
    // Frame: the caption always, edges only when present; caption buttons only with an "n" picture.
    EXPECT_TRUE(appearance.HasFrameImages());
    EXPECT_TRUE(appearance.GetFramePictures()[CKDialogAppeareaceDef::FrameCaption]);
    EXPECT_TRUE(appearance.GetFramePictures()[CKDialogAppeareaceDef::FrameLeft]);
    EXPECT_FALSE(appearance.GetFramePictures()[CKDialogAppeareaceDef::FrameTop]);
    // Two buttons have pictures on disk, but help lacks its "n" file, so close is the one that
    // remains.
    ASSERT_EQ(appearance.GetCaptionButtons().size(), 1u);
    EXPECT_EQ(appearance.GetCaptionButtons()[0].code, 0);
    EXPECT_TRUE(appearance.GetCaptionButtons()[0].states[2]);
    EXPECT_FALSE(appearance.GetCaptionButtons()[0].states[3]);
    // Control pictures are premultiplied once.
    const CKImage* button = skin().GetControlImage(L"button_n.png");
    ASSERT_NE(button, nullptr);
    // 0x80FFFFFF has alpha 128, and 255 * 128 / 255 = 128, so each channel becomes 0x80. A second
    // pass would take them down to 0x40.
    EXPECT_EQ(button->GetPixel(0, 0), 0x80808080u);
    EXPECT_EQ(skin().GetControlImage(L"button_s.png"), nullptr);
    // Decoded once, when first asked for; a damaged one is no picture, asked for again or not.
    EXPECT_EQ(skin().GetControlImage(L"button_n.png"), button);
    EXPECT_EQ(skin().GetControlImage(L"check_on_n.png"), nullptr);
    EXPECT_EQ(skin().GetControlImage(L"check_on_n.png"), nullptr);
    // No shadow.png was written, so this checks that the path is put together without looking for
    // the file.
    EXPECT_EQ(skin().GetFixedPicturePath(L"shadow"), dir.Path() + L"\\Resources\\shadow.png");
}

// Frame and caption pictures decode in the background: a broken caption button's picture raises,
// with its path, where the pictures are first needed, once; a new skin load drops what was pending.
TEST_F(SkinTest, ABrokenCaptionButtonPictureRaisesWhereThePicturesAreFirstNeeded)
{
    const std::wstring broken = dir / L"Frame\\btn_close_r.png";
    // Replaces the good picture from SetUp, and must happen before Load, which starts the
    // decoding.
    ktest::WriteBytes(broken, "not a picture");
    Load();
    // Load itself does not raise. The error waits until the buttons are asked for and then carries
    // the path of the damaged file.
    CKException e = ktest::Raised([&] { appearance.GetCaptionButtons(); });
    EXPECT_EQ(ktest::Info(e, L"path"), broken);
    EXPECT_TRUE(appearance.GetFramePictures()[CKDialogAppeareaceDef::FrameCaption])
        << "the frame is in place";
    EXPECT_TRUE(appearance.GetCaptionButtons().empty()) << "raised once; the buttons are left out";

    // With the file repaired, a fresh load must bring the buttons back, so the earlier failure may
    // not stick to the appearance object.
    ktest::WriteSolidPng(broken, 10, 10, 0xFFFF0000);
    Load();
    skin().LoadSkin(&skin().GetDocument()); // a second load while the first one's pictures are pending
    ASSERT_EQ(appearance.GetCaptionButtons().size(), 1u);
    EXPECT_TRUE(appearance.GetCaptionButtons()[0].states[2]);
}

TEST_F(SkinTest, AMissingSkinFileRaisesAndLeavesEveryLookupEmpty)
{
    ::DeleteFileW((dir / L"SkinningConfig.xml").c_str());
    EXPECT_FALSE(ktest::Raised([&] { skin().LoadFile(dir.Path()); }).IsEmpty());
    // Applied although the file could not be read: an empty document must go through without
    // raising and leave the lookups below with nothing to find.
    skin().LoadSkin(&skin().GetDocument());
    COLORREF c;
    HFONT f;
    EXPECT_FALSE(skin().GetString(L"ids-ok"));
    EXPECT_FALSE(skin().GetColor(L"c-orange", c));
    EXPECT_FALSE(skin().GetFont(L"f-plain", f));
    // Without a skin the form main is unknown, so the general record answers, still with its
    // built-in values.
    EXPECT_EQ(skin().LoadForm(&mainMap), &appearance.GetGeneralRecord());
    EXPECT_EQ(appearance.GetGeneralRecord().backgroundColor, 0xECE8E9u); // the defaults stay
}

TEST(KImage, AnUndecodablePictureRaisesWithItsPath)
{
    ktest::TempDir dir;
    ktest::WriteBytes(dir / L"x.png", "garbage");
    // One object serves both paths, a damaged file and an absent one, and must be empty after each
    // failed load.
    CKImage image;
    for (const std::wstring& path : {dir / L"x.png", dir / L"absent.png"})
    {
        CKException e = ktest::Raised([&] { image.Load(path); });
        EXPECT_EQ(ktest::Info(e, L"path"), path);
        EXPECT_TRUE(e.HasFacility(7)) << path; // the platform's error code
        EXPECT_TRUE(image.IsEmpty());
    }
}

TEST(KImage, PremultiplyRoundsDown)
{
    ktest::TempDir dir;
    // alpha 0x80 = 128: 255*128/255 = 128, 1*128/255 = 0, 200*128/255 = 100.39 -> 100
    ktest::WritePng(dir / L"p.png", 3, 1, [](int x, int) -> uint32_t {
        // Three cases of alpha: half, where the channels 255, 1 and 200 shrink; full, where the
        // colour must not change; and zero, where white must turn into plain 0.
        return x == 0 ? 0x80FF01C8u : x == 1 ? 0xFF102030u : 0x00FFFFFFu;
    });
    CKImage image;
    image.Load(dir / L"p.png");
    EXPECT_FALSE(image.HasTransparency()); // known only after premultiplying
    image.Premultiply();
    // Put together from the results above: alpha 0x80, then 128, 0 and 100, which is 0x80, 0x00
    // and 0x64. Rounding up would give 1 and 101 in the last two.
    EXPECT_EQ(image.GetPixel(0, 0), 0x80800064u);
    EXPECT_EQ(image.GetPixel(1, 0), 0xFF102030u);
    EXPECT_EQ(image.GetPixel(2, 0), 0u);
    EXPECT_TRUE(image.HasTransparency());
}
