/*
 * Parses XML text into a node tree by recursive descent, with a text position as the cursor that
 * is passed along and returned. Load sets up a reader for one text, and LoadElement reads a start
 * tag, its text and then its children by calling itself. Comments and CDATA sections are attached
 * to the enclosing element on the way. A failure travels up as an empty optional, while the
 * settings keep the first error recorded.
 */
#include "KXmlReader.h"
#include "KMethodGuard.h"
#include "KXmlText.h"

namespace
{
constexpr size_t npos = std::wstring::npos;

bool IsNameEnd(wchar_t c)
{
    return c == L' ' || c == L'/' || c == L'>' || c == L'\t' || c == L'\r' || c == L'\n';
}
} // namespace

std::optional<size_t> XmlNode::Load(const std::wstring& text, XmlParseSettings& settings, size_t start)
{
    KMETHOD_BEGIN(L"XmlNode::Load")
    CKXmlReader reader(text, settings);
    // No enclosing node is given, so comments and CDATA sections before the first element are
    // skipped. After a failure the node may hold the part read so far.
    return reader.LoadElement(*this, start, nullptr);
    KMETHOD_END
}

bool CKXmlReader::At(size_t pos, const wchar_t* marker, bool ignoreCase) const
{
    for (size_t i = 0; marker[i]; ++i)
    {
        // Running off the end counts as a mismatch, so callers may pass positions at or beyond the
        // end.
        if (pos + i >= m_text.size())
            return false;
        wchar_t a = m_text[pos + i], b = marker[i];
        if (ignoreCase)
        {
            a = KXmlText::FoldCase(a);
            b = KXmlText::FoldCase(b);
        }
        if (a != b)
            return false;
    }
    return true;
}

size_t CKXmlReader::SkipBlanks(size_t pos) const
{
    while (pos < m_text.size() && KXmlText::IsBlank(m_text[pos]))
        ++pos;
    return pos;
}

void CKXmlReader::SetError(size_t pos, int code, const std::wstring& message)
{
    // The first error wins. Settings that still carry an error from an earlier load keep that one,
    // too.
    if (m_settings.errorOccurred)
        return;
    m_settings.errorOccurred = true;
    m_settings.errorPosition = pos;
    m_settings.errorCode = code;
    m_settings.errorMessage = message;
}

std::wstring CKXmlReader::Clean(std::wstring text) const
{
    // Trimmed before decoding, so that a blank produced by a reference would survive.
    if (m_settings.trimText)
        text = KXmlText::Trim(text);
    if (m_settings.decodeEntities && m_settings.entities)
        text = m_settings.entities->Decode(text);
    return text;
}

// Leaves pos on the next '<' or at the end of the text, and returns the text before it cleaned.
std::wstring CKXmlReader::TakeText(size_t& pos) const
{
    size_t end = m_text.find(L'<', pos);
    if (end == npos)
        end = m_text.size();
    std::wstring raw = m_text.substr(pos, end - pos);
    pos = end;
    return Clean(std::move(raw));
}

// Skips a processing instruction, or takes a comment or CDATA section at pos (after blanks).
CKXmlReader::Skipped CKXmlReader::SkipSpecial(size_t& pos, XmlNode* enclosing)
{
    // Works on a copy, so pos is unchanged when no marker fits.
    size_t p = SkipBlanks(pos);
    struct Marker
    {
        const wchar_t* open;
        const wchar_t* close;
        const wchar_t* name;
        XmlNodeKind kind;
    };
    static const Marker markers[] = {{L"<?", L"?>", nullptr, XmlNodeKind::Element},
                                     {L"<!--", L"-->", XmlNode::CommentName, XmlNodeKind::Comment},
                                     {L"<![CDATA[", L"]]>", XmlNode::CDataName, XmlNodeKind::CData}};
    for (const Marker& m : markers)
    {
        if (!At(p, m.open, true))
            continue;
        size_t contentStart = p + wcslen(m.open);
        size_t close = npos;
        for (size_t i = contentStart; i < m_text.size(); ++i)
            if (At(i, m.close, true))
            {
                close = i;
                break;
            }
        // An unclosed section runs to the end of the text and is still kept as a node.
        size_t contentEnd = close == npos ? m_text.size() : close;
        // Content is stored raw, without Clean, so "&amp;" inside a comment or CDATA section stays
        // undecoded. Instructions have no name here and leave no node.
        if (m.name && enclosing)
        {
            auto node = std::make_unique<XmlNode>(m.name, m_text.substr(contentStart, contentEnd - contentStart),
                                                  m.kind);
            enclosing->AppendChild(std::move(node));
        }
        if (close == npos)
        {
            pos = m_text.size();
            return Skipped::EndOfText;
        }
        // For "<!--x-->" at 0 the content starts at 4, close is 5 and pos becomes 8.
        pos = close + wcslen(m.close);
        return m.name ? Skipped::Special : Skipped::Instruction;
    }
    return Skipped::Nothing;
}

// Returns the position to go on from, or nothing on failure. A position alone does not mean that
// an element was read: the node's name stays empty when the call met a closing tag, a comment, a
// CDATA section or the end of the text instead, and the caller tests for that.
std::optional<size_t> CKXmlReader::LoadElement(XmlNode& node, size_t pos, XmlNode* enclosing)
{
    node.Clear();
    node.m_name.clear();
    node.m_value.clear();
    node.m_kind = XmlNodeKind::Element;

    for (;;)
    {
        // Text before the next '<' is passed over here; what belongs to the parent's value has
        // been taken by then.
        pos = m_text.find(L'<', pos);
        if (pos == npos)
            return std::nullopt;
        if (At(pos + 1, L"/"))
            return pos; // the parent's closing tag
        Skipped skipped = SkipSpecial(pos, enclosing);
        if (skipped == Skipped::Nothing)
            break;
        if (skipped == Skipped::EndOfText)
            return pos;
        if (skipped == Skipped::Special && enclosing)
            return pos; // the comment or CDATA section became the enclosing element's child
    }

    // Each nesting level costs one call of this method, so the limit keeps deeply nested input
    // from exhausting the stack.
    if (m_depth > MaxDepth)
    {
        SetError(pos, 5, L"<" + (enclosing ? enclosing->m_name : std::wstring()) + L"> is nested too deeply.");
        return std::nullopt;
    }
    size_t nameStart = pos + 1, nameEnd = nameStart;
    while (nameEnd < m_text.size() && !IsNameEnd(m_text[nameEnd]))
        ++nameEnd;
    node.m_name = m_text.substr(nameStart, nameEnd - nameStart);
    pos = nameEnd;

    bool endedText = false;
    if (!LoadAttributes(node, pos, endedText))
        return std::nullopt;
    // An attribute's quote was not closed and its value took the rest of the text; the element
    // counts as read, without value or children.
    if (endedText)
        return pos;

    // LoadAttributes has left pos on '>' or '/', so the index is valid. For "<a/>" pos is 2 and 4
    // is returned.
    if (m_text[pos] == L'/')
    {
        if (At(pos + 1, L">"))
            return pos + 2;
        SetError(pos, 1, L"Element must be closed.");
        return std::nullopt;
    }

    ++pos; // '>'
    node.m_value = TakeText(pos);
    // Kept rather than re-tested after every child: a long blank run before many children
    // would otherwise make loading quadratic.
    bool valueBlank = KXmlText::IsBlank(node.m_value);

    while (pos < m_text.size())
    {
        // With no tag left, the open element is accepted as it is and the load ends without an
        // error.
        if (m_text.find(L'<', pos) == npos)
            return m_text.size();
        auto child = std::make_unique<XmlNode>();
        ++m_depth;
        auto next = LoadElement(*child, pos, &node);
        // Restored before the result is tested, so the counter is also right on the failure path.
        --m_depth;
        if (!next)
            return std::nullopt;
        pos = *next;
        // An unnamed child is only a placeholder: a comment or CDATA section has already been
        // attached by SkipSpecial, and a closing tag is handled below.
        if (!child->m_name.empty())
            node.AppendChild(std::move(child));

        if (!At(pos, L"</"))
        {
            // Text after a child becomes the value only while the value is still blank: "<a>
            // <b/>text</a>" yields "text", whereas "<a>x<b/>y</a>" keeps "x" and the next search
            // for '<' passes over "y".
            if (valueBlank && pos < m_text.size() && m_text[pos] != L'<')
            {
                node.m_value = TakeText(pos);
                valueBlank = KXmlText::IsBlank(node.m_value);
            }
            continue;
        }
        size_t closeStart = SkipBlanks(pos + 2), closeEnd = closeStart;
        while (closeEnd < m_text.size() && m_text[closeEnd] != L' ' && m_text[closeEnd] != L'>')
            ++closeEnd;
        if (closeEnd >= m_text.size())
        {
            SetError(pos, 2, L"it must be closed with </" + node.m_name + L">");
            return std::nullopt;
        }
        std::wstring closing = m_text.substr(closeStart, closeEnd - closeStart);
        // The names must agree in case as well: "<a></A>" ends with error 3.
        if (closing == node.m_name)
            return closeEnd + 1;
        SetError(pos, 3, L"'<" + node.m_name + L"> ... </" + closing + L">' is not wel-formed.");
        return std::nullopt;
    }
    return pos;
}

// Reads attributes up to the '>' or '/' that ends the start tag; pos is left on that character.
std::optional<size_t> CKXmlReader::LoadAttributes(XmlNode& node, size_t& pos, bool& endedText)
{
    for (;;)
    {
        pos = SkipBlanks(pos);
        if (pos >= m_text.size())
            return std::nullopt;
        if (m_text[pos] == L'>' || m_text[pos] == L'/')
            return pos;
        size_t nameEnd = m_text.find_first_of(L" =", pos);
        if (nameEnd == npos)
        {
            SetError(pos, 4, L"<" + node.m_name + L"> attribute has error ");
            return std::nullopt;
        }
        // Appended before its value is known, so a name without '=' stays as an attribute with an
        // empty value. Duplicates are kept as well.
        XmlAttribute* attr = node.AppendAttribute(m_text.substr(pos, nameEnd - pos), L"");
        pos = SkipBlanks(nameEnd);
        if (pos >= m_text.size() || m_text[pos] != L'=')
            continue;
        pos = SkipBlanks(pos + 1);
        if (pos >= m_text.size())
            return std::nullopt;
        std::wstring raw;
        wchar_t q = m_text[pos];
        // The value ends at the same kind of quote that opened it, so it may contain the other
        // kind, '>' or '/'.
        if (q == L'"' || q == L'\'')
        {
            size_t close = m_text.find(q, pos + 1);
            if (close == npos)
            {
                // The rest of the text becomes the value, and endedText tells LoadElement to stop
                // there with success.
                attr->SetValue(Clean(m_text.substr(pos + 1)));
                pos = m_text.size();
                endedText = true;
                return pos;
            }
            raw = m_text.substr(pos + 1, close - pos - 1);
            pos = close + 1;
        }
        else
        {
            // An unquoted value ends at a space or '>', so a '/' belongs to it. The character it
            // stops on is left for the next round.
            size_t end = m_text.find_first_of(L" >", pos);
            if (end == npos)
                end = m_text.size();
            raw = m_text.substr(pos, end - pos);
            pos = end;
        }
        attr->SetValue(Clean(std::move(raw)));
    }
}
