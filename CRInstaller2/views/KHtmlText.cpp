/*
 * Turns HTML into plain text in one forward scan, without building a tree. DecodeBytes makes a
 * wide string of the file's bytes, ToBlocks splits it at the tags and hands the text between them
 * to a Builder, and ToText joins the finished blocks. Entities are decoded only after the tags
 * have been cut out, so an escaped "&lt;" can never start a tag. Broken markup is no error: an
 * unclosed comment or tag simply runs to the end of the input.
 */
#include "KHtmlText.h"
#include <cwctype>
#include <windows.h>

namespace KHtmlText
{
namespace
{
struct Entity
{
    const wchar_t* name;
    wchar_t value;
};
// Names are matched with their case, which keeps "auml" and "Auml" apart. A name not listed here
// stays in the text as written.
const Entity kEntities[] = {{L"amp", L'&'},     {L"lt", L'<'},      {L"gt", L'>'},      {L"quot", L'"'},
                            {L"apos", L'\''},   {L"nbsp", 0xA0},    {L"copy", 0xA9},    {L"reg", 0xAE},
                            {L"trade", 0x2122}, {L"ndash", 0x2013}, {L"mdash", 0x2014}, {L"hellip", 0x2026},
                            {L"laquo", 0xAB},   {L"raquo", 0xBB},   {L"lsquo", 0x2018}, {L"rsquo", 0x2019},
                            {L"ldquo", 0x201C}, {L"rdquo", 0x201D}, {L"bull", 0x2022},  {L"euro", 0x20AC},
                            {L"auml", 0xE4},    {L"ouml", 0xF6},    {L"uuml", 0xFC},    {L"Auml", 0xC4},
                            {L"Ouml", 0xD6},    {L"Uuml", 0xDC},    {L"szlig", 0xDF},   {L"eacute", 0xE9}};

// Changes characters one by one and keeps the length, so positions found in the result are valid
// in the original string. ToBlocks relies on this when it looks for an end tag.
std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = wchar_t(std::towlower(c));
    return text;
}

// The no-break space 0xA0 is left out on purpose of collapsing: Builder::Text treats it as a
// visible character.
bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\f';
}

// Tags that start and end a block of their own.
bool IsBlockTag(const std::wstring& tag)
{
    static const wchar_t* const tags[] = {
        L"p",       L"div",     L"li",     L"ul",   L"ol",    L"h1",         L"h2",  L"h3",
        L"h4",      L"h5",      L"h6",     L"tr",   L"table", L"blockquote", L"pre", L"section",
        L"article", L"header",  L"footer", L"body", L"html",  L"dl",         L"dt",  L"dd",
        L"hr",      L"address", L"center", L"main", L"nav"};
    for (const wchar_t* t : tags)
        if (tag == t)
            return true;
    return false;
}

// Gathers the text of one block at a time. m_kind and m_level describe the block being filled, and
// the next block tag or Take() moves it to m_blocks.
class Builder
{
public:
    void Text(const std::wstring& text)
    {
        for (wchar_t c : text)
        {
            // White space is only noted here and written when a visible character follows. This
            // reduces a run to one space, even across inline tags, and drops it at the start of a
            // block or line.
            if (IsSpace(c))
                m_pendingSpace = !m_current.empty() && m_current.back() != L'\n';
            else
            {
                if (m_pendingSpace)
                    m_current += L' ';
                m_pendingSpace = false;
                // Converted only after collapsing, so "a&nbsp;&nbsp;b" keeps both spaces.
                m_current += c == 0xA0 ? L' ' : c;
            }
        }
    }
    void LineBreak()
    {
        m_current += L'\n';
        m_pendingSpace = false;
    }
    void Start(Block::Kind kind, int level)
    {
        Flush();
        m_kind = kind;
        m_level = level;
    }
    // Trims the end and stores the block, unless nothing is left; tags in a row such as "</p><p>"
    // thus add no empty blocks. The kind goes back to Paragraph, the default for text outside any
    // block tag.
    void Flush()
    {
        while (!m_current.empty() && (IsSpace(m_current.back())))
            m_current.pop_back();
        if (!m_current.empty())
            m_blocks.push_back(Block{m_kind, m_level, m_current});
        m_current.clear();
        m_pendingSpace = false;
        m_kind = Block::Paragraph;
        m_level = 0;
    }
    // The last block has no tag after it to close it, so it is flushed here. The blocks are moved
    // out, which makes this the final call on a builder.
    std::vector<Block> Take()
    {
        Flush();
        return std::move(m_blocks);
    }

private:
    std::vector<Block> m_blocks;
    std::wstring m_current;
    bool m_pendingSpace = false;
    Block::Kind m_kind = Block::Paragraph;
    int m_level = 0;
};
} // namespace

// Decodes in a single pass and does not look at its own output again: "&amp;lt;" becomes "&lt;"
// and not "<". Whatever cannot be decoded is copied unchanged.
std::wstring DecodeEntities(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != L'&')
        {
            out += text[i];
            continue;
        }
        const size_t end = text.find(L';', i);
        // Allows at most nine characters between '&' and ';', so a plain ampersand is not paired
        // with a semicolon far behind it. The longest code point, "&#x10FFFF;", needs eight.
        if (end == std::wstring::npos || end - i > 10)
        {
            out += text[i];
            continue;
        }
        const std::wstring name = text.substr(i + 1, end - i - 1);
        bool done = false;
        if (name.size() > 1 && name[0] == L'#')
        {
            const bool hex = name[1] == L'x' || name[1] == L'X';
            const std::wstring digits = name.substr(hex ? 2 : 1);
            wchar_t* stop = nullptr;
            const unsigned long code =
                digits.empty() ? 0 : std::wcstoul(digits.c_str(), &stop, hex ? 16 : 10);
            // stop is null when there are no digits and points at the first unread character
            // otherwise, so "&#12x;" is refused and stays text.
            if (stop && *stop == 0 && code > 0 && code <= 0x10FFFF)
            {
                if (code >= 0x10000)
                {
                    // A wchar_t holds 16 bits on Windows, so higher code points become a surrogate
                    // pair. For 0x1F600 the offset is 0xF600, which gives 0xD83D and 0xDE00.
                    out += wchar_t(0xD800 + ((code - 0x10000) >> 10));
                    out += wchar_t(0xDC00 + ((code - 0x10000) & 0x3FF));
                }
                else
                    out += wchar_t(code);
                done = true;
            }
        }
        else
            for (const Entity& e : kEntities)
                if (name == e.name)
                {
                    out += e.value;
                    done = true;
                    break;
                }
        // Jumps to the semicolon, which the loop then steps over. Otherwise only the '&' is copied
        // and the rest follows as ordinary text.
        if (done)
            i = end;
        else
            out += text[i];
    }
    return out;
}

std::vector<Block> ToBlocks(const std::wstring& html)
{
    Builder builder;
    size_t i = 0;
    std::wstring text;
    auto flushText = [&] {
        builder.Text(DecodeEntities(text));
        text.clear();
    };
    while (i < html.size())
    {
        if (html[i] != L'<')
        {
            text += html[i++];
            continue;
        }
        if (html.compare(i, 4, L"<!--") == 0)
        {
            const size_t end = html.find(L"-->", i + 4);
            // The collected text is not flushed at a comment, so "a<!-- x -->b" reads "ab".
            i = end == std::wstring::npos ? html.size() : end + 3;
            continue;
        }
        // A tag: its name, then up to the closing '>' outside quotes.
        size_t j = i + 1;
        const bool closing = j < html.size() && html[j] == L'/';
        if (closing)
            ++j;
        const size_t nameStart = j;
        // Accepting '!' and '?' lets a DOCTYPE or an XML declaration pass as a tag with an unknown
        // name, which is dropped.
        while (j < html.size() && (std::iswalnum(html[j]) || html[j] == L'!' || html[j] == L'?'))
            ++j;
        if (j == nameStart && !closing)
        {
            text += html[i++]; // a lone '<' is text
            continue;
        }
        const std::wstring tag = Lower(html.substr(nameStart, j - nameStart));
        wchar_t quote = 0;
        // A '>' within quotes belongs to an attribute value, as in title="x > y", and does not end
        // the tag.
        while (j < html.size() && (quote || html[j] != L'>'))
        {
            if (quote && html[j] == quote)
                quote = 0;
            else if (!quote && (html[j] == L'"' || html[j] == L'\''))
                quote = html[j];
            ++j;
        }
        i = j < html.size() ? j + 1 : html.size();
        // The text before the tag belongs to the block still open, so it has to be handed over
        // before the tag can start a new one.
        flushText();
        if (!closing && (tag == L"script" || tag == L"style" || tag == L"head" || tag == L"title"))
        {
            // Skipped with everything up to the matching end tag.
            const std::wstring lowerRest = Lower(html.substr(i));
            const size_t end = lowerRest.find(L"</" + tag);
            if (end == std::wstring::npos)
                break;
            const size_t close = html.find(L'>', i + end);
            i = close == std::wstring::npos ? html.size() : close + 1;
            continue;
        }
        if (tag == L"br")
            builder.LineBreak();
        else if (IsBlockTag(tag))
        {
            // The digit test keeps "hr" out; "h2" gives level 2. A closing heading or list item
            // falls through to Paragraph, so text after it does not join that block.
            if (!closing && tag.size() == 2 && tag[0] == L'h' && tag[1] >= L'1' && tag[1] <= L'6')
                builder.Start(Block::Heading, tag[1] - L'0');
            else if (!closing && tag == L"li")
                builder.Start(Block::ListItem, 0);
            else
                builder.Start(Block::Paragraph, 0);
        }
    }
    flushText();
    return builder.Take();
}

// List items in a row are put on consecutive lines, while any other pair of blocks gets an empty
// line between. Line breaks within a block become CR LF as well.
std::wstring ToText(const std::vector<Block>& blocks)
{
    std::wstring out;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        if (i > 0)
            out += (blocks[i].kind == Block::ListItem && blocks[i - 1].kind == Block::ListItem) ? L"\r\n"
                                                                                                : L"\r\n\r\n";
        if (blocks[i].kind == Block::ListItem)
            out += L"\x2022 ";
        for (wchar_t c : blocks[i].text)
            out += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
    }
    return out;
}

std::wstring DecodeBytes(const std::string& bytes)
{
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE)
    {
        // Pairs of bytes are read low byte first, after the two bytes of the mark. An odd byte at
        // the end is ignored.
        std::wstring text((bytes.size() - 2) / 2, L'\0');
        for (size_t k = 0; k < text.size(); ++k)
            text[k] = wchar_t(uint8_t(bytes[2 + 2 * k]) | (uint8_t(bytes[3 + 2 * k]) << 8));
        return text;
    }
    size_t start = 0;
    if (bytes.size() >= 3 && uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB &&
        uint8_t(bytes[2]) == 0xBF)
        start = 3;
    const char* data = bytes.data() + start;
    const int size = int(bytes.size() - start);
    if (size == 0)
        return std::wstring();
    // The strict flag makes the call fail on invalid UTF-8, and that failure selects the ANSI code
    // page below. This first call only measures the length.
    int count = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, size, nullptr, 0);
    UINT codePage = CP_UTF8;
    DWORD flags = MB_ERR_INVALID_CHARS;
    if (count <= 0)
    {
        codePage = CP_ACP;
        flags = 0;
        count = ::MultiByteToWideChar(codePage, flags, data, size, nullptr, 0);
    }
    std::wstring text(size_t(count > 0 ? count : 0), L'\0');
    // Uses the same code page and flags as the measuring call, so the result fits the buffer
    // exactly.
    if (count > 0)
        ::MultiByteToWideChar(codePage, flags, data, size, text.data(), count);
    return text;
}
} // namespace KHtmlText
