// Pretty-printer behind XmlNode::GetXml. Its exact output is hashed by the signature check.
#include "KMethodGuard.h"
#include "KXmlNode.h"

// Works on a copy of the settings, because WriteTo changes the depth while it descends and the
// caller's object is const.
std::wstring XmlNode::GetXml(const XmlWriteSettings& settings) const
{
    KMETHOD_BEGIN(L"XmlNode::GetXml")
    XmlWriteSettings s = settings;
    std::wstring out;
    WriteTo(out, s);
    return out;
    KMETHOD_END
}

void XmlNode::WriteTo(std::wstring& out, XmlWriteSettings& s) const
{
    auto newLine = [&](int depth) {
        out += L"\r\n";
        out.append(size_t(depth > 0 ? depth : 0), L'\t');
    };
    auto encoded = [&](const std::wstring& text) {
        return s.encodeEntities && s.entities ? s.entities->Encode(text) : text;
    };

    // The break comes before each node, so with line breaks on even the root's output starts with
    // CR LF.
    if (s.lineBreaks)
        newLine(s.depth);
    if (m_kind == XmlNodeKind::Comment)
    {
        out += L"<!--" + m_value + L"-->";
        return;
    }
    if (m_kind == XmlNodeKind::CData)
    {
        out += L"<![CDATA[" + m_value + L"]]>";
        return;
    }
    out += L'<';
    out += m_name;
    // One blank follows the name and one more each attribute, giving <a x="1" /> or <a x="1" >.
    if (!m_attributes.empty())
        out += L' ';
    for (const auto& a : m_attributes)
    {
        out += a->GetName();
        out += L'=';
        out += s.quote;
        out += encoded(a->GetValue());
        out += s.quote;
        out += L' ';
    }
    if (m_children.empty() && m_value.empty())
    {
        out += L"/>";
        return;
    }
    out += L'>';
    // An element with text but no children stays on one line, as in <a>text</a>.
    const bool indent = s.lineBreaks && !m_children.empty();
    if (indent)
        ++s.depth;
    for (const auto& c : m_children)
        c->WriteTo(out, s);
    // The value follows all the children, wherever the text stood among them.
    if (!m_value.empty())
    {
        if (indent)
            newLine(s.depth);
        out += encoded(m_value);
    }
    if (indent)
    {
        // At depth 0 the children are written at 1 and the closing tag returns to 0, below its
        // opening tag.
        newLine(s.depth - 1);
        --s.depth;
    }
    out += L"</";
    out += m_name;
    out += L'>';
}
