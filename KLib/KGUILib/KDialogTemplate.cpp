/*
 * Turns the platform's packed dialog template into editable fields, changes them and packs them
 * again. Load hands the resource bytes to Parse, which walks them with Reader in the order of the
 * binary form. Rewrite works on the fields alone, and Serialize packs them through Writer in the
 * extended form, whichever form was read. Reader and Writer mirror each other in strings, ids and
 * DWORD alignment, so a change to one needs the same change in the other.
 */
#include "KDialogTemplate.h"
#include "KBufMalloc.h"
#include "KMethodGuard.h"
#include "KResource.h"
#include <cstring>
#include <stdexcept>

namespace
{
// Bounds-checked reading of the packed template.
class Reader
{
public:
    Reader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}

    template <typename V> V Get()
    {
        Need(sizeof(V));
        V v;
        // Values in the packed form need not lie at an address aligned for their type, so they are
        // copied out by bytes and not read through a cast pointer.
        std::memcpy(&v, m_data + m_pos, sizeof(V));
        m_pos += sizeof(V);
        return v;
    }
    std::wstring String()
    {
        std::wstring s;
        for (WCHAR c = Get<WCHAR>(); c != 0; c = Get<WCHAR>())
            s.push_back(c);
        return s;
    }
    KDialogNameOrId NameOrId()
    {
        // The first word decides the form and is just peeked at: 0 means none, 0xFFFF means that
        // an id follows, and another value is already the first character of a name, which String
        // must read again.
        Need(sizeof(WORD));
        WORD first;
        std::memcpy(&first, m_data + m_pos, sizeof(WORD));
        if (first == 0)
        {
            m_pos += sizeof(WORD);
            return {};
        }
        if (first == 0xFFFF)
        {
            m_pos += sizeof(WORD);
            return KDialogNameOrId::Id(Get<WORD>());
        }
        return KDialogNameOrId::Name(String());
    }
    std::vector<BYTE> Bytes(size_t count)
    {
        Need(count);
        std::vector<BYTE> v(m_data + m_pos, m_data + m_pos + count);
        m_pos += count;
        return v;
    }
    // Rounds the offset from the template's start up to a multiple of 4: 30 becomes 32, and 32
    // stays. The result may pass m_size when the data ends unpadded; Need catches that at the next
    // read.
    void AlignDword() { m_pos = (m_pos + 3) & ~size_t(3); }

private:
    void Need(size_t count)
    {
        // The first test keeps the unsigned subtraction from wrapping: with m_pos 32 and m_size 30
        // it would give a huge remainder and let the read through.
        if (m_pos > m_size || m_size - m_pos < count)
            throw std::runtime_error("dialog template truncated");
    }
    const BYTE* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

class Writer
{
public:
    template <typename V> void Put(V v)
    {
        const BYTE* p = reinterpret_cast<const BYTE*>(&v);
        m_bytes.insert(m_bytes.end(), p, p + sizeof(V));
    }
    void String(const std::wstring& s)
    {
        for (wchar_t c : s)
            Put<WCHAR>(c);
        Put<WCHAR>(0);
    }
    void NameOrId(const KDialogNameOrId& v)
    {
        // A value that is none goes out as an empty string, a single zero word, which
        // Reader::NameOrId reads back as none.
        if (v.isId)
        {
            Put<WORD>(0xFFFF);
            Put<WORD>(v.id);
        }
        else
            String(v.name);
    }
    void AlignDword()
    {
        while (m_bytes.size() % 4)
            m_bytes.push_back(0);
    }
    void Bytes(const std::vector<BYTE>& v) { m_bytes.insert(m_bytes.end(), v.begin(), v.end()); }
    std::vector<BYTE>& Data() { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

const wchar_t* PredefinedClass(WORD ordinal)
{
    switch (ordinal)
    {
    case 0x80:
        return L"Button";
    case 0x81:
        return L"Edit";
    case 0x82:
        return L"Static";
    case 0x83:
        return L"ListBox";
    case 0x84:
        return L"ScrollBar";
    case 0x85:
        return L"ComboBox";
    default:
        return L"";
    }
}
} // namespace

std::wstring KDialogItemTemplate::ClassName() const
{
    return windowClass.isId ? PredefinedClass(windowClass.id) : windowClass.name;
}

bool KDialogItemTemplate::IsStatic() const
{
    // Going through ClassName lets ordinal 0x82 and a spelled-out "static" both match; window
    // class names ignore case.
    return lstrcmpiW(ClassName().c_str(), L"Static") == 0;
}

bool KDialogItemTemplate::IsActiveX() const
{
    return !windowClass.isId && !windowClass.name.empty() && windowClass.name[0] == L'{';
}

CKDialogTemplate CKDialogTemplate::Load(HMODULE module, int templateId)
{
    KMETHOD_BEGIN(L"CKDialogTemplate::Load")
    CKBufMalloc bytes;
    CKResource::LoadBinaryResource(module, templateId, RT_DIALOG, bytes);
    return Parse(bytes.GetBuf(), size_t(bytes.GetSize()));
    KMETHOD_END
}

CKDialogTemplate CKDialogTemplate::Parse(const void* data, size_t size)
{
    KMETHOD_BEGIN(L"CKDialogTemplate::Parse")
    try
    {
        Reader r(static_cast<const BYTE*>(data), size);
        CKDialogTemplate t;
        const WORD version = r.Get<WORD>();
        const WORD signature = r.Get<WORD>();
        // The classic form has no version: its first DWORD is the style, which is put together
        // again below. A style of 0x80C80080 arrives here as version 0x0080 and signature 0x80C8.
        const bool extended = version == 1 && signature == 0xFFFF;
        WORD count;
        if (extended)
        {
            t.helpId = r.Get<DWORD>();
            t.exStyle = r.Get<DWORD>();
            t.style = r.Get<DWORD>();
        }
        else
        {
            t.style = DWORD(version) | (DWORD(signature) << 16);
            t.exStyle = r.Get<DWORD>();
        }
        count = r.Get<WORD>();
        t.x = r.Get<short>();
        t.y = r.Get<short>();
        t.cx = r.Get<short>();
        t.cy = r.Get<short>();
        t.menu = r.NameOrId();
        t.windowClass = r.NameOrId();
        t.title = r.String();
        if (t.style & (DS_SETFONT | DS_SHELLFONT))
        {
            t.hasFont = true;
            t.pointSize = r.Get<WORD>();
            // The classic form stores just the point size and the face, so weight, italic and
            // charset keep their 0.
            if (extended)
            {
                t.weight = r.Get<WORD>();
                t.italic = r.Get<BYTE>();
                t.charset = r.Get<BYTE>();
            }
            t.typeface = r.String();
        }
        for (WORD i = 0; i < count; ++i)
        {
            r.AlignDword();
            KDialogItemTemplate item;
            // The order of the two styles differs between the forms, and the id further down is a
            // WORD in the classic one.
            if (extended)
            {
                item.helpId = r.Get<DWORD>();
                item.exStyle = r.Get<DWORD>();
                item.style = r.Get<DWORD>();
            }
            else
            {
                item.style = r.Get<DWORD>();
                item.exStyle = r.Get<DWORD>();
            }
            item.x = r.Get<short>();
            item.y = r.Get<short>();
            item.cx = r.Get<short>();
            item.cy = r.Get<short>();
            item.id = extended ? r.Get<DWORD>() : r.Get<WORD>();
            item.windowClass = r.NameOrId();
            item.title = r.NameOrId();
            const WORD extra = r.Get<WORD>();
            // Both forms as the platform reads them: the count leaves out its own word.
            item.extra = r.Bytes(extra);
            t.items.push_back(std::move(item));
        }
        return t;
    }
    catch (const std::runtime_error&)
    {
        throw K_ERROR_MSG(L"The dialog template is malformed.", KE_INVALID_PARAMETER)
            .AddInfo(L"Size", int64_t(size), false);
    }
    KMETHOD_END
}

std::vector<DWORD> CKDialogTemplate::Serialize() const
{
    KMETHOD_BEGIN(L"CKDialogTemplate::Serialize")
    Writer w;
    w.Put<WORD>(1);
    w.Put<WORD>(0xFFFF);
    w.Put<DWORD>(helpId);
    w.Put<DWORD>(exStyle);
    // The font flag must agree with the font fields written below; otherwise the platform would
    // take item data for a font, or font data for the first item.
    w.Put<DWORD>(hasFont ? style | DS_SETFONT : style & ~DWORD(DS_SETFONT | DS_FIXEDSYS));
    w.Put<WORD>(WORD(items.size()));
    w.Put<short>(x);
    w.Put<short>(y);
    w.Put<short>(cx);
    w.Put<short>(cy);
    w.NameOrId(menu);
    w.NameOrId(windowClass);
    w.String(title);
    if (hasFont)
    {
        w.Put<WORD>(pointSize);
        w.Put<WORD>(weight);
        w.Put<BYTE>(italic);
        w.Put<BYTE>(charset);
        w.String(typeface);
    }
    for (const KDialogItemTemplate& item : items)
    {
        w.AlignDword();
        w.Put<DWORD>(item.helpId);
        w.Put<DWORD>(item.exStyle);
        w.Put<DWORD>(item.style);
        w.Put<short>(item.x);
        w.Put<short>(item.y);
        w.Put<short>(item.cx);
        w.Put<short>(item.cy);
        w.Put<DWORD>(item.id);
        w.NameOrId(item.windowClass);
        w.NameOrId(item.title);
        w.Put<WORD>(WORD(item.extra.size()));
        w.Bytes(item.extra);
    }
    // Pads the tail so that the division loses no bytes: 50 bytes become 52, which fill 13 DWORDs.
    w.AlignDword();
    std::vector<DWORD> out(w.Data().size() / 4);
    std::memcpy(out.data(), w.Data().data(), w.Data().size());
    return out;
    KMETHOD_END
}

// In a dialog 200 wide, an item at x 10 with width 50 is moved to 200 - 10 - 50 = 140. Without
// mirrorByLayout that is its final place; with it, the items moved are those with followsMirror
// cleared, and the mirrored layout shows them at 10 again. Run this once per template, since a
// second mirroring would move the items back.
void CKDialogTemplate::Rewrite(const RewriteOptions& options)
{
    KMETHOD_BEGIN(L"CKDialogTemplate::Rewrite")
    if (options.headerHook)
        options.headerHook(*this);
    if (options.mirrorByLayout && options.mirror)
        exStyle |= WS_EX_LAYOUTRTL;
    if (options.mirrorByLayout && options.rightToLeftText)
        exStyle |= WS_EX_RTLREADING;
    std::vector<KDialogItemTemplate> kept;
    kept.reserve(items.size());
    for (KDialogItemTemplate& item : items)
    {
        // The hook runs before the class test and the move, so a class, place or followsMirror
        // that it changes counts below.
        if (options.itemHook)
            options.itemHook(item);
        if (item.IsActiveX())
            continue;
        if (options.rightToLeftText && options.mirrorByLayout)
            item.exStyle |= WS_EX_RTLREADING;
        else if (options.rightToLeftText)
        {
            // SS_LEFT is 0, so adding SS_RIGHT (2) gives right-aligned text. Added to SS_CENTER
            // (1) it would give 3, which is SS_ICON, hence the test.
            if (item.IsStatic() && (item.style & SS_TYPEMASK) == SS_LEFT)
                item.style |= SS_RIGHT;
            item.exStyle |= WS_EX_RIGHT | WS_EX_RTLREADING;
        }
        // The platform mirrors a mirrored layout itself: there an item that keeps its place is the
        // one moved, so that the platform's mirroring brings it back.
        if (options.mirror && item.followsMirror != options.mirrorByLayout)
            item.x = short(cx - item.x - item.cx);
        kept.push_back(std::move(item));
    }
    items = std::move(kept);
    KMETHOD_END
}
