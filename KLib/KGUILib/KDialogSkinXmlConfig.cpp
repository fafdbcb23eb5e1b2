/*
 * Turns a skin's XML document into lookup tables and appearance records, then answers queries for
 * texts, colours, fonts, pictures and control attributes from them. LoadFile parses the document
 * and picks the string table; LoadSkin then sets the root node and fills the tables, fonts and
 * colours first because form records refer to both by id. The node pointers lead into a document
 * that must stay alive while queries run. Pictures are handled lazily: the images table and
 * control pictures are decoded on first request under their own mutexes, while frame pictures are
 * read in the background and handed to the appearance as a callback. Attribute queries go from the
 * specific control to its class and then to the form's first class element.
 */
#include "KDialogSkinXmlConfig.h"
#include "KDialogAppeareaceDef.h"
#include "KFileUtilities.h"
#include "KFormAppearance.h"
#include "KMethodGuard.h"
#include "KStringHelper.h"
#include "KXmlPath.h"
#include "KHandle.h"
#include "KImageBatch.h"
#include <cmath>
#include <cwchar>
#include <set>

const wchar_t* const CKDialogSkinXmlConfig::FileName = L"SkinningConfig.xml";
// The position in this array is the state number used in the colour keys of FillForm, so
// reordering it changes which colour belongs to which state. The suffixes also form the names of
// the control picture files.
const wchar_t* const CKDialogSkinXmlConfig::StateSuffixes[8] = {L"n", L"s", L"r",  L"u",
                                                                L"d", L"f", L"fd", L"rd"};

namespace
{
// A null node and a missing attribute both give an empty string, so callers that must tell
// "missing" from "present but empty" ask Has first.
std::wstring Attr(const XmlNode* node, const wchar_t* name)
{
    if (!node)
        return std::wstring();
    return node->GetAttributeValue(name).value_or(std::wstring());
}

bool Has(const XmlNode* node, const wchar_t* name)
{
    return node && node->GetAttributeValue(name).has_value();
}

// "%f" as the C library reads it; 0 when nothing can be read.
double ReadDecimal(const std::wstring& text)
{
    // Reading stops at the first character that does not fit, so "9.5pt" still gives 9.5.
    float value = 0;
    return std::swscanf(text.c_str(), L"%f", &value) == 1 ? double(value) : 0.0;
}

// The colour class code of a class id of the skin; 0 for ids outside the table.
int ColorClassCode(const std::wstring& id)
{
    // "list" and "combo" share code 308, so a map keyed by this code cannot tell them apart.
    // FillForm therefore compares the id itself where the two need separate colours.
    static const struct
    {
        const wchar_t* name;
        int code;
    } codes[] = {{L"msgbox", 306}, {L"edit", 307},   {L"list", 308},      {L"combo", 308},
                 {L"button", 309}, {L"dialog", 310}, {L"scrollbar", 311}, {L"static", 312}};
    for (const auto& c : codes)
        if (id == c.name)
            return c.code;
    return 0;
}

XmlPath FormPath(const std::wstring& formId)
{
    return XmlPath(L"forms").Child(L"form").Where(L"id", formId);
}
} // namespace

// The names of a folder's files, in lower case, read at once: asking for each of a skin's optional
// pictures in turn costs a search of the folder per name.
class CKDialogSkinXmlConfig::FolderFiles
{
public:
    explicit FolderFiles(const std::wstring& folder)
    {
        // The basic info level leaves out the short 8.3 names, which are not needed here.
        WIN32_FIND_DATAW data{};
        KFindHandle find(::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                            FindExSearchNameMatch, nullptr, 0));
        // A folder that is missing or cannot be listed leaves the set empty, so every later Has
        // answers false and optional pictures are simply skipped.
        if (!find)
            return;
        // The opening call has already delivered the first entry, so it must be handled before
        // FindNextFileW overwrites data.
        do
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                m_names.insert(Lower(data.cFileName));
        while (::FindNextFileW(find.get(), &data));
    }
    bool Has(const std::wstring& name) const { return m_names.count(Lower(name)) != 0; }

private:
    // Both the stored names and the name asked for pass through here, which is what makes the
    // lookup independent of case, as file names on Windows are.
    static std::wstring Lower(std::wstring text)
    {
        if (!text.empty())
            ::CharLowerBuffW(&text[0], DWORD(text.size()));
        return text;
    }
    std::set<std::wstring> m_names;
};

// Only a reference is kept, so the appearance must outlive this object.
CKDialogSkinXmlConfig::CKDialogSkinXmlConfig(CKDialogAppeareaceDef& appearance) : m_appearance(appearance) {}

CKDialogSkinXmlConfig::~CKDialogSkinXmlConfig() = default;

void CKDialogSkinXmlConfig::LoadFile(const std::wstring& folder)
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::LoadFile")
    m_skinFolder = folder;
    // Both pointers may lead into m_document, so they are dropped before Clear destroys the nodes
    // they point at.
    m_root = nullptr;
    m_strings = nullptr;
    m_document.Clear();
    m_document.SetName(L"");
    try
    {
        XmlNode::LoadFile(m_document, CKFileUtilities::ConcatPathname(folder, FileName));
    }
    catch (...)
    {
        // A failed parse may have built part of the tree. It is thrown away before the error goes
        // on to the caller, so no half-read skin can be queried.
        m_document.Clear();
        m_document.SetName(L"");
        throw;
    }
    // Texts can be read from here on, even before LoadSkin. Forms and tables cannot, since m_root
    // stays null until then.
    m_strings = SelectNode(&m_document, L"strings");
    KMETHOD_END
}

// The document is not copied: m_root keeps pointing at it for later form, text and attribute
// queries, so it must live as long as those are made.
void CKDialogSkinXmlConfig::LoadSkin(const XmlNode* document)
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::LoadSkin")
    m_root = document;
    // A string table chosen earlier by LoadFile or SetStringsNode takes precedence over the one in
    // this document.
    if (!m_strings && document)
        m_strings = SelectNode(document, L"strings");
    // Fonts and colours must come before LoadForm, because FillForm turns font and colour ids into
    // values at once and silently leaves out ids it cannot find.
    LoadFonts();
    LoadColors();
    LoadDynImages();
    LoadForm(nullptr);
    LoadNonClient();
    LoadControlImages();
    KMETHOD_END
}

// Clearing the table destroys the fonts and their handles. Once form records exist, go through
// ReloadFonts, which first moves their caption fonts away from this table.
void CKDialogSkinXmlConfig::LoadFonts()
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::LoadFonts")
    m_fonts.clear();
    const XmlNode* fonts = SelectNode(m_root, L"fonts");
    if (!fonts)
        return;
    const std::wstring& language = m_appearance.GetLanguage();
    const XmlNode* adjustments = language.empty() ? nullptr : SelectNode(fonts, L"fontadjustments");
    for (XmlNode* font : fonts->GetChildren(L"font"))
    {
        if (!Has(font, L"id") || !Has(font, L"face") || !Has(font, L"size"))
            continue;
        const std::wstring id = Attr(font, L"id");
        std::wstring face = Attr(font, L"face");
        double size = ReadDecimal(Attr(font, L"size"));
        const int style = (Attr(font, L"bold") == L"true" ? CKFont::Bold : 0) |
                          (Attr(font, L"italic") == L"true" ? CKFont::Italic : 0) |
                          (Attr(font, L"underline") == L"true" ? CKFont::Underline : 0);
        // An adjustment must match both the language and the font id. Its offset is added to the
        // size before scaling, and its face, when given, replaces the font's own.
        if (adjustments)
            if (const XmlNode* adj = SelectNode(
                    adjustments, XmlPath(L"fontadjustment").Where(L"lang", language).Where(L"id", id)))
            {
                size += ReadDecimal(Attr(adj, L"offset"));
                if (Has(adj, L"face"))
                    face = Attr(adj, L"face");
            }
        auto created = std::make_unique<CKFont>();
        // Adding 0.5 before the cut to int rounds to the nearest whole size. A size of 9 with
        // offset 1 at scale 1.25 gives 12.5, then 13.0, so 13; at scale 1.0 it stays 10.
        created->CreatePt(double(int(size * m_appearance.GetDisplayScale() + 0.5)), face, nullptr, style);
        // Ids are not checked for duplicates; GetFont searches from the front, so the first entry
        // wins.
        m_fonts.push_back({id, std::move(created)});
    }
    KMETHOD_END
}

void CKDialogSkinXmlConfig::LoadColors()
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::LoadColors")
    m_colors.clear();
    const XmlNode* colors = SelectNode(m_root, L"colors");
    if (!colors)
        return;
    for (XmlNode* color : colors->GetChildren(L"color"))
    {
        unsigned r = 0, g = 0, b = 0;
        // All three pairs must be read. "#FF8000" gives 255, 128 and 0, while the short form
        // "#F80" yields only two numbers and the entry is skipped.
        if (!Has(color, L"id") || !Has(color, L"value") ||
            std::swscanf(Attr(color, L"value").c_str(), L"#%2x%2x%2x", &r, &g, &b) != 3)
            continue;
        // A missing opacity means 255. The text is read as a decimal number and cut to its low
        // eight bits, so 256 becomes 0, as does text without a number.
        const BYTE opacity =
            Has(color, L"opacity") ? BYTE(_wtoi(Attr(color, L"opacity").c_str())) : BYTE(255);
        m_colors.push_back({Attr(color, L"id"), RGB(r, g, b), opacity});
    }
    KMETHOD_END
}

void CKDialogSkinXmlConfig::LoadDynImages()
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::LoadDynImages")
    std::lock_guard<std::mutex> hold(m_imagesLock);
    m_images.clear();
    m_pendingImages.clear();
    const XmlNode* images = SelectNode(m_root, L"images");
    if (!images)
        return;
    // Decoded when first asked for: nothing the first window shows reads them.
    for (XmlNode* image : images->GetChildren(L"image"))
    {
        if (!Has(image, L"id") || !Has(image, L"value"))
            continue;
        m_pendingImages.push_back({Attr(image, L"id"), ResolveSkinPath(Attr(image, L"value"))});
    }
    KMETHOD_END
}

// Const because it runs inside a query; the two lists it changes are mutable. The caller must
// already hold m_imagesLock, and this method must not take it again, since the mutex is not
// recursive.
void CKDialogSkinXmlConfig::FinishImages() const
{
    if (m_pendingImages.empty())
        return;
    // Taken first: a failure leaves nothing pending. A picture that cannot be read is left out,
    // its error logged.
    std::vector<std::pair<std::wstring, std::wstring>> pending;
    pending.swap(m_pendingImages);
    CKImageBatch batch;
    // Every pending picture is added in list order, so the index in the batch equals the index in
    // pending, which the Take loop below relies on.
    for (const auto& image : pending)
        batch.Add(image.second, true);
    batch.Run();
    for (size_t i = 0; i < pending.size(); ++i)
    {
        // The logged block surrounds one picture, not the loop, so one bad file does not cost the
        // skin the pictures after it.
        KLOGGED_BEGIN(L"CKDialogSkinXmlConfig::FinishImages")
        m_images.push_back({pending[i].first, batch.Take(i)});
        KLOGGED_END
    }
}

// Works in two stages: here the existing files are queued and reading starts, and the callback
// later moves the results into the appearance. Without an images frame and a dir attribute it
// returns before changing the appearance.
void CKDialogSkinXmlConfig::LoadNonClient()
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::LoadNonClient")
    const XmlNode* nonclient = SelectNode(m_root, L"nonclient");
    if (!nonclient || !CKStringHelper::EqualsNoCase(Attr(nonclient, L"type"), L"images") ||
        !Has(nonclient, L"dir"))
        return;
    const std::wstring folder = ResolveSkinPath(Attr(nonclient, L"dir"));
    const FolderFiles files(folder);
    // The position in this list is the frame picture index of the appearance, so the order and the
    // count must match its picture slots.
    static const wchar_t* const names[] = {L"caption",          L"edge_left_top", L"edge_top",
                                           L"edge_right_top",   L"edge_left",     L"edge_right",
                                           L"edge_left_bottom", L"edge_bottom",   L"edge_right_bottom"};
    static const wchar_t* const states[] = {L"n", L"s", L"r", L"nu", L"su", L"ru"};
    // The number becomes the button's code in the appearance; the order of the rows decides the
    // order in which buttons are stored.
    static const std::pair<const wchar_t*, int> buttons[] = {
        {L"close", 0}, {L"minimize", 2}, {L"maximize", 1}, {L"help", 3}, {L"restore", 5}};
    // Marks a picture that was never queued, so the callback does not try to take it from the
    // batch.
    constexpr size_t none = size_t(-1);

    // Every picture is read first, all at once and in the background; then, when the first reader
    // asks, each is put in its place in the old order.
    auto batch = std::make_shared<CKImageBatch>();
    std::array<size_t, CKDialogAppeareaceDef::FramePictureCount> frame;
    for (int i = 0; i < CKDialogAppeareaceDef::FramePictureCount; ++i)
    {
        const std::wstring file = std::wstring(names[i]) + L".png";
        // The caption is queued even when the folder listing lacks it, so its absence surfaces as
        // a logged error in the callback. The other pieces are optional and are left out quietly.
        frame[size_t(i)] = i == CKDialogAppeareaceDef::FrameCaption || files.Has(file)
                               ? batch->Add(folder + L"\\" + file, true)
                               : none;
    }
    std::array<std::array<size_t, 6>, std::size(buttons)> buttonStates;
    for (size_t b = 0; b < std::size(buttons); ++b)
        for (size_t state = 0; state < 6; ++state)
        {
            // Builds names such as "btn_close_nu.png". Five buttons with six states make 30
            // candidates, each checked against the one folder listing rather than the disk.
            const std::wstring file =
                std::wstring(L"btn_") + buttons[b].first + L"_" + states[state] + L".png";
            buttonStates[b][state] = files.Has(file) ? batch->Add(folder + L"\\" + file, true) : none;
        }
    batch->Start();
    CKDialogAppeareaceDef& appearance = m_appearance;
    // The indexes are copied and the batch is shared because this method has returned by the time
    // the callback runs; the closure keeps the batch alive until then. The button table is static
    // and needs no capture.
    m_appearance.SetPendingPictures([&appearance, batch, frame, buttonStates] {
        for (int i = 0; i < CKDialogAppeareaceDef::FramePictureCount; ++i)
        {
            // Cleared before the check for none, so a piece the new skin lacks does not keep the
            // picture of an earlier one.
            appearance.m_framePictures[i].reset();
            if (frame[size_t(i)] == none)
                continue;
            KLOGGED_BEGIN(L"CKDialogSkinXmlConfig::LoadNonClient")
            appearance.m_framePictures[i] = batch->Take(frame[size_t(i)]);
            KLOGGED_END
        }
        appearance.m_hasFrameImages = true;
        appearance.m_captionButtons.clear();
        for (size_t b = 0; b < std::size(buttons); ++b)
        {
            CKDialogAppeareaceDef::CaptionButtonPictures button;
            button.code = buttons[b].second;
            for (size_t state = 0; state < 6; ++state)
                if (buttonStates[b][state] != none)
                    button.states[state] = batch->Take(buttonStates[b][state]);
            // The first state, "n", is required: a button without that picture is dropped together
            // with any other states it has.
            if (button.states[0])
                appearance.m_captionButtons.push_back(std::move(button));
        }
    });
    KMETHOD_END
}

void CKDialogSkinXmlConfig::LoadControlImages()
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::LoadControlImages")
    {
        // The table is emptied before the early return below, so a skin without control images
        // does not keep old ones. The inner scope frees the lock, which is taken again further
        // down and cannot be held twice.
        std::lock_guard<std::mutex> hold(m_controlImagesLock);
        m_controlImages.clear();
    }
    const XmlNode* node = SelectNode(m_root, L"controlimages");
    if (!node || !Has(node, L"path"))
        return;
    const std::wstring folder = ResolveSkinPath(Attr(node, L"path"));
    std::vector<std::wstring> files;
    // Six kinds with eight suffixes give 48 names, from "button_n.png" to "radio_off_rd.png"; the
    // five extra names below make 53.
    for (const wchar_t* kind :
         {L"button_", L"check_on_", L"check_off_", L"check_ind_", L"radio_on_", L"radio_off_"})
        for (const wchar_t* suffix : StateSuffixes)
            files.push_back(std::wstring(kind) + suffix + L".png");
    for (const wchar_t* extra : {L"iconbutton_n.png", L"iconbutton_s.png", L"iconbutton_r.png",
                                 L"Prog_bar_empty.png", L"Prog_bar_full.png"})
        files.push_back(extra);
    // The folder is listed before the lock is taken, so readers do not wait for the disk.
    const FolderFiles present(folder);
    std::lock_guard<std::mutex> hold(m_controlImagesLock);
    // Only names are checked here; decoding waits for GetControlImage. The entry keeps the
    // spelling from this list even if the file on disk differs in case.
    for (const std::wstring& file : files)
        if (present.Has(file))
            m_controlImages.push_back({file, folder + L"\\" + file, nullptr, false});
    KMETHOD_END
}

// The name is compared exactly, so callers must use the spelling of LoadControlImages, such as
// "Prog_bar_full.png". The picture stays owned by the table and the pointer ends with the next
// LoadControlImages. Other threads wait while one picture is decoded.
const CKImage* CKDialogSkinXmlConfig::GetControlImage(const std::wstring& fileName) const
{
    std::lock_guard<std::mutex> hold(m_controlImagesLock);
    for (ControlImage& entry : m_controlImages)
    {
        if (entry.name != fileName)
            continue;
        if (!entry.tried)
        {
            // Set before loading, so a picture that fails is logged once and then answered with
            // null instead of being read again at each request.
            entry.tried = true;
            KLOGGED_BEGIN(L"CKDialogSkinXmlConfig::GetControlImage")
            auto picture = std::make_unique<CKImage>();
            picture->Load(entry.path);
            picture->Premultiply();
            // Stored only after loading and premultiplying have both succeeded, so a caller never
            // gets a half-prepared picture.
            entry.image = std::move(picture);
            KLOGGED_END
        }
        return entry.image.get();
    }
    return nullptr;
}

const XmlNode* CKDialogSkinXmlConfig::FormNode(const std::wstring& formId) const
{
    return SelectNode(m_root, FormPath(formId));
}

// Named forms are cached and returned as they are on later calls. The general form is not searched
// for in the cache, so each call fills its record again. A form missing from the skin adds no
// record and is looked up anew each time.
CKFormAppearance* CKDialogSkinXmlConfig::LoadForm(const CNameMap* map)
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::LoadForm")
    if (map && map->GetFormId().empty())
        return nullptr;
    const std::wstring formId = map ? map->GetFormId() : std::wstring(L"general");
    const bool general = formId == L"general";
    auto& records = m_appearance.GetFormRecords();
    if (!general)
        for (auto& record : records)
            if (record->formId == formId)
                return record.get();
    const XmlNode* form = FormNode(formId);
    if (!form)
        return &m_appearance.GetGeneralRecord();
    CKFormAppearance* record = &m_appearance.GetGeneralRecord();
    if (!general)
    {
        records.push_back(std::make_unique<CKFormAppearance>());
        record = records.back().get();
        record->formId = formId;
        // Linked to the general record before filling, since a form's XML need not name every
        // value.
        record->LinkTo(m_appearance.GetGeneralRecord());
    }
    FillForm(*record, *form, map);
    return record;
    KMETHOD_END
}

// The attribute holds the id of an entry in the colours table, not a colour value. A missing
// attribute and an unknown id both give nullopt and leave color unchanged.
std::optional<std::wstring> CKDialogSkinXmlConfig::ColorAttribute(const XmlNode& node, const wchar_t* name,
                                                                  COLORREF& color) const
{
    if (!Has(&node, name))
        return std::nullopt;
    std::wstring id = Attr(&node, name);
    if (!GetColor(id, color))
        return std::nullopt;
    return id;
}

// Writes only the values the XML supplies and resets nothing, so what a record held before remains
// wherever the form is silent.
void CKDialogSkinXmlConfig::FillForm(CKFormAppearance& record, const XmlNode& form, const CNameMap* map)
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::FillForm")
    COLORREF c = 0;
    // This class element sits directly under the form, unlike the ones below, which are inside
    // "classes".
    if (const XmlNode* generalClass = SelectNode(&form, XmlPath(L"class").Where(L"id", L"general")))
        if (ColorAttribute(*generalClass, L"color", c))
            record.generalColor.Set(c);
    for (XmlNode* cls : SelectNode(&form, L"classes") ? SelectNode(&form, L"classes")->GetChildren(L"class")
                                                      : std::vector<XmlNode*>())
    {
        if (!Has(cls, L"id"))
            continue;
        const std::wstring id = Attr(cls, L"id");
        // The caption has its own fields and no class code, so it is finished here and skips the
        // rest of the loop.
        if (id == L"caption")
        {
            if (ColorAttribute(*cls, L"color", c))
                record.captionColor.Set(c);
            HFONT font = nullptr;
            if (GetFont(Attr(cls, L"font"), font))
                record.captionFont = font;
            continue;
        }
        const int code = ColorClassCode(id);
        // Handled before the test for code 0 and by id, because list and combo have the same code
        // but separate selection colours.
        if (ColorAttribute(*cls, L"selcolor", c))
        {
            if (id == L"list")
                record.listSelColor.Set(c);
            else if (id == L"combo")
                record.comboSelColor.Set(c);
        }
        if (ColorAttribute(*cls, L"seltxtcolor", c))
        {
            if (id == L"list")
                record.listSelTextColor.Set(c);
            else if (id == L"combo")
                record.comboSelTextColor.Set(c);
        }
        if (code == 0)
            continue;
        if (ColorAttribute(*cls, L"color", c))
            record.classColors.Set(code, c);
        if (ColorAttribute(*cls, L"bkcolor", c))
            record.classBrushes.Set(code, c);
        // Starts at 1 because the first suffix, "n", is covered by the plain "color" attribute.
        // State 1 reads "color-s", state 7 "color-rd".
        for (int state = 1; state < 8; ++state)
            if (ColorAttribute(*cls, (std::wstring(L"color-") + StateSuffixes[state]).c_str(), c))
                record.classStateColors.Set(state, c);
    }
    for (XmlNode* ctl : SelectNode(&form, L"controls")
                            ? SelectNode(&form, L"controls")->GetChildren(L"control")
                            : std::vector<XmlNode*>())
    {
        if (!Has(ctl, L"id"))
            continue;
        const int id = map ? map->GetId(Attr(ctl, L"id")) : 0;
        if (ColorAttribute(*ctl, L"selcolor", c))
            record.controlSelColors.Set(id, c);
        // Id 0 means the control's name has no number, as is the case throughout when the map is
        // null; the colours below need a real control id as key.
        if (id == 0)
            continue;
        if (ColorAttribute(*ctl, L"seltxtcolor", c))
            record.controlSelTextColors.Set(id, c);
        if (ColorAttribute(*ctl, L"color", c))
            record.controlColors.Set(id, c);
        // One number holds both parts: the id above the low 16 bits, the state within them. Id
        // 1001 in state 2 gives 1001 * 65536 + 2 = 65601538. The key fits a 32-bit int for ids up
        // to 32767.
        for (int state = 1; state < 8; ++state)
            if (ColorAttribute(*ctl, (std::wstring(L"color-") + StateSuffixes[state]).c_str(), c))
                record.controlStateColors.Set(id * 65536 + state, c);
    }
    if (const XmlNode* background = SelectNode(&form, L"background"))
    {
        if (Attr(background, L"type") == L"image")
        {
            // Any mode other than "stretch", including none at all, selects the unstretched image.
            record.backgroundKind = CKStringHelper::EqualsNoCase(Attr(background, L"imagemode"), L"stretch")
                                        ? CKFormAppearance::BackgroundStretchedImage
                                        : CKFormAppearance::BackgroundImage;
            // A background that cannot be read is logged and the form still loads. The record's
            // image is replaced only once the new one has loaded.
            KLOGGED_BEGIN(L"CKDialogSkinXmlConfig::FillForm")
            auto picture = std::make_shared<CKImage>();
            picture->Load(ResolveSkinPath(Attr(background, L"path")));
            record.backgroundImage = std::move(picture);
            KLOGGED_END
        }
        else
        {
            // Every type other than "image", even a missing one, counts as a colour. An unknown
            // colour id leaves the record's former background colour in place.
            record.backgroundKind = CKFormAppearance::BackgroundColor;
            if (GetColor(Attr(background, L"color"), c))
                record.backgroundColor = c;
        }
    }
    KMETHOD_END
}

// A record with an empty form id is the general one. When the form names no caption font, or an
// unknown one, the record keeps the font it has, which ReloadFonts relies on.
void CKDialogSkinXmlConfig::ApplyCaptionFont(CKFormAppearance& record)
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::ApplyCaptionFont")
    const std::wstring formId = record.formId.empty() ? std::wstring(L"general") : record.formId;
    const XmlNode* caption =
        SelectNode(m_root, FormPath(formId).Child(L"classes").Child(L"class").Where(L"id", L"caption"));
    HFONT font = nullptr;
    if (caption && GetFont(Attr(caption, L"font"), font))
        record.captionFont = font;
    KMETHOD_END
}

// Rebuilds the font table with the appearance's current language and display scale. Handles
// obtained earlier from GetFont or GetControlFont belong to the old table and must be fetched
// again afterwards.
void CKDialogSkinXmlConfig::ReloadFonts()
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::ReloadFonts")
    // The records point into the font table: point them at the appearance's font first, so that none
    // is left with a destroyed handle when its form names no caption font.
    m_appearance.GetGeneralRecord().captionFont = m_appearance.GetCaptionFont();
    for (auto& record : m_appearance.GetFormRecords())
        record->captionFont = m_appearance.GetCaptionFont();
    // This destroys the old fonts, so it has to stand between moving the records away and applying
    // the caption fonts of the new table.
    LoadFonts();
    ApplyCaptionFont(m_appearance.GetGeneralRecord());
    for (auto& record : m_appearance.GetFormRecords())
        ApplyCaptionFont(*record);
    KMETHOD_END
}

std::wstring CKDialogSkinXmlConfig::UnescapeLineBreaks(std::wstring text)
{
    // Each pair shrinks to one character, so the search goes on right behind it. The four
    // characters a, backslash, n, b become a, line feed, b, and the next search starts at index 2.
    for (size_t at = text.find(L"\\n"); at != std::wstring::npos; at = text.find(L"\\n", at + 1))
        text.replace(at, 2, L"\n");
    return text;
}

std::optional<std::wstring> CKDialogSkinXmlConfig::GetString(const std::wstring& id) const
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::GetString")
    if (!m_strings || id.empty())
        return std::nullopt;
    const std::wstring& language = m_appearance.GetLanguage();
    XmlPath path = XmlPath(L"string").Where(L"id", id);
    // With a language set, only an entry in that language matches; there is no second try with
    // another one.
    if (m_useLanguage && !language.empty())
        path.Where(L"lang", language);
    const XmlNode* node = SelectNode(m_strings, path);
    if (!node)
        return std::nullopt;
    // An entry without a text attribute gives an empty string, whereas an unknown id gives
    // nullopt. Line breaks are still escaped here; UnescapeLineBreaks turns them into real ones.
    return Attr(node, L"text");
    KMETHOD_END
}

// Ids are compared exactly and the first match wins. On false neither color nor opacity is
// touched, so callers can preset a default.
bool CKDialogSkinXmlConfig::GetColor(const std::wstring& id, COLORREF& color, BYTE* opacity) const
{
    for (const ColorEntry& entry : m_colors)
        if (entry.id == id)
        {
            color = entry.color;
            if (opacity)
                *opacity = entry.opacity;
            return true;
        }
    return false;
}

bool CKDialogSkinXmlConfig::GetFont(const std::wstring& id, HFONT& font) const
{
    for (const FontEntry& entry : m_fonts)
        if (entry.id == id)
        {
            // The handle still belongs to the table's font: callers must not delete it, and it
            // ends when LoadFonts runs again.
            font = entry.font->GetHandle();
            return true;
        }
    return false;
}

// The returned picture stays owned by the table and is valid until LoadDynImages runs again.
const CKImage* CKDialogSkinXmlConfig::GetImage(const std::wstring& id) const
{
    std::lock_guard<std::mutex> hold(m_imagesLock);
    // The first call decodes every pending picture, not just the one asked for, so it can take
    // much longer than later calls.
    FinishImages();
    for (const ImageEntry& entry : m_images)
        if (entry.id == id)
            return entry.image.get();
    return nullptr;
}

std::optional<std::wstring> CKDialogSkinXmlConfig::GetControlAttribute(HWND control,
                                                                       const std::wstring& formId,
                                                                       const CNameMap* map,
                                                                       const std::wstring& attribute) const
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::GetControlAttribute")
    return GetControlAttribute(::GetDlgCtrlID(control), GetControlTypeName(control), formId, map, attribute);
    KMETHOD_END
}

// Tries three places within one form: the named control, the class for typeName, then the form's
// general class element. The search goes on by attribute, not by element: a control entry without
// "font" still lets its class supply one. An attribute that is present but empty ends the search.
std::optional<std::wstring> CKDialogSkinXmlConfig::GetControlAttribute(int controlId,
                                                                       const std::wstring& typeName,
                                                                       const std::wstring& formId,
                                                                       const CNameMap* map,
                                                                       const std::wstring& attribute) const
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::GetControlAttribute")
    const XmlNode* form = FormNode(formId);
    if (!form)
        return std::nullopt;
    // Without a map, or with an id the map does not know, the search begins at the class.
    if (const std::wstring* name = map ? map->GetName(controlId) : nullptr)
        if (const XmlNode* node =
                SelectNode(form, XmlPath(L"controls").Child(L"control").Where(L"id", *name)))
            if (auto value = node->GetAttributeValue(attribute))
                return value;
    if (!typeName.empty())
        if (const XmlNode* node =
                SelectNode(form, XmlPath(L"classes").Child(L"class").Where(L"id", typeName)))
            if (auto value = node->GetAttributeValue(attribute))
                return value;
    // The general step takes the form's first class element, whatever its id.
    if (const XmlNode* node = SelectNode(form, L"class"))
        return node->GetAttributeValue(attribute);
    return std::nullopt;
    KMETHOD_END
}

HFONT CKDialogSkinXmlConfig::GetControlFont(HWND control, const CNameMap& map) const
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::GetControlFont")
    return GetControlFont(::GetDlgCtrlID(control), GetControlTypeName(control), map);
    KMETHOD_END
}

// The control's own form goes through all its steps before the general form is asked, so even the
// general class element of the own form wins over an exact control entry in the general form.
HFONT CKDialogSkinXmlConfig::GetControlFont(int controlId, const std::wstring& typeName,
                                            const CNameMap& map) const
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::GetControlFont")
    std::optional<std::wstring> id;
    if (!map.GetFormId().empty())
        id = GetControlAttribute(controlId, typeName, map.GetFormId(), &map, L"font");
    if (!id)
        id = GetControlAttribute(controlId, typeName, L"general", &map, L"font");
    HFONT font = nullptr;
    // The fallback covers only a missing attribute. A font id that is found but absent from the
    // font table gives null.
    return id && GetFont(*id, font) ? font : nullptr;
    KMETHOD_END
}

std::optional<std::wstring> CKDialogSkinXmlConfig::GetControlText(int controlId, const CNameMap& map) const
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::GetControlText")
    const std::wstring* name = map.GetName(controlId);
    if (!name)
        return std::nullopt;
    // The own form comes first, then the general one. The first control entry with a text
    // attribute decides: if its string id is unknown, the result is nullopt and the general form
    // is not tried.
    for (const std::wstring& formId : {map.GetFormId(), std::wstring(L"general")})
    {
        const XmlNode* node =
            SelectNode(m_root, FormPath(formId).Child(L"controls").Child(L"control").Where(L"id", *name));
        if (node && Has(node, L"text"))
            return GetString(Attr(node, L"text"));
    }
    return std::nullopt;
    KMETHOD_END
}

// Unlike GetControlText, this does not fall back to the general form; a map without a form id has
// no form text.
std::optional<std::wstring> CKDialogSkinXmlConfig::GetFormText(const CNameMap& map) const
{
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::GetFormText")
    const XmlNode* form = map.GetFormId().empty() ? nullptr : FormNode(map.GetFormId());
    if (!form || !Has(form, L"text"))
        return std::nullopt;
    return GetString(Attr(form, L"text"));
    KMETHOD_END
}

std::wstring CKDialogSkinXmlConfig::GetControlTypeName(HWND control)
{
    // Zeroed so that a failed call reads as an empty class name, which leads to an empty type
    // name.
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::GetControlTypeName")
    wchar_t cls[64] = {};
    ::GetClassNameW(control, cls, 64);
    return GetControlTypeName(cls, DWORD(::GetWindowLongPtrW(control, GWL_STYLE)));
    KMETHOD_END
}

// The results serve as class ids in the skin's "classes" elements, so changing a name here changes
// which skin entries apply to a control.
std::wstring CKDialogSkinXmlConfig::GetControlTypeName(const std::wstring& windowClass, DWORD style)
{
    auto is = [&](const wchar_t* name) { return CKStringHelper::EqualsNoCase(windowClass, name); };
    if (is(L"button"))
    {
        // The low four bits hold the button kind, the rest are general window flags. Style
        // 0x50010003 leaves 3 and gives "check".
        switch (style & 0xF)
        {
        case 2:
        case 3:
            return L"check";
        case 4:
        case 5:
        case 6:
        case 9:
            return L"radio";
        case 7:
            return L"group";
        default:
            return L"button";
        }
    }
    if (is(L"static"))
    {
        // Static controls keep their kind in the low five bits: 0x5000000E leaves 14 and gives
        // "picture". Values outside the ranges below count as text.
        const DWORD s = style & 0x1F;
        if (s == 3)
            return L"icon";
        if (s >= 4 && s <= 6)
            return L"rect";
        if (s >= 7 && s <= 9)
            return L"frame";
        if (s == 10)
            return L"useritem";
        if (s >= 13 && s <= 15)
            return L"picture";
        if (s >= 16 && s <= 18)
            return L"etched";
        return L"text";
    }
    static const struct
    {
        const wchar_t* cls;
        const wchar_t* type;
    } types[] = {{L"edit", L"edit"},
                 {L"listbox", L"list"},
                 {L"syslistview32", L"list"},
                 {L"systreeview32", L"treeview"},
                 {L"sysdatetimepick32", L"datetime"},
                 {L"sysmonthcal32", L"monthcal"},
                 {L"systabcontrol32", L"tab"},
                 {L"combobox", L"combo"},
                 {L"scrollbar", L"scrollbar"},
                 {L"msctls_trackbar32", L"slider"},
                 {L"msctls_updown32", L"spin"},
                 {L"msctls_progress32", L"progress"},
                 {L"RichEdit20A", L"richedit"},
                 {L"sysheader32", L"header"}};
    // Compared without regard to case, so the mixed spelling in the table does not matter.
    for (const auto& t : types)
        if (is(t.cls))
            return t.type;
    // The empty name makes GetControlAttribute skip the class step and go on to the form's general
    // class element.
    return std::wstring();
}

std::wstring CKDialogSkinXmlConfig::ResolveSkinPath(const std::wstring& path) const
{
    // Without a skin folder the path is returned as written in the XML.
    KMETHOD_BEGIN(L"CKDialogSkinXmlConfig::ResolveSkinPath")
    return m_skinFolder.empty() ? path : CKFileUtilities::ConcatPathname(m_skinFolder, path);
    KMETHOD_END
}

std::wstring CKDialogSkinXmlConfig::GetFixedPicturePath(const std::wstring& name) const
{
    // Only builds the name; whether the file exists is left to the caller.
    return m_skinFolder + L"\\Resources\\" + name + L".png";
}
