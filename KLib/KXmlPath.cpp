/*
 * Turns path text into a list of steps and walks them down an XML tree. The constructor splits the
 * text at '/' and lets ReadSegment fill a step from each piece, while Child and Where extend the
 * same list. Both select functions follow the first match on each level above the last without
 * going back, then test the children found there: SelectNode takes the first hit, SelectNodes
 * collects them all.
 */
#include "KXmlPath.h"
#include "KMethodGuard.h"
#include "KXmlText.h"

namespace
{
// Reads one segment into step; returns false when the segment is faulty, which ends the path.
bool ReadSegment(const std::wstring& seg, XmlPathStep& step)
{
    size_t open = seg.find(L'[');
    if (open == 0)
        return false;
    // Without a complete bracket pair the segment is taken whole as the name, a lone '[' included.
    if (open == std::wstring::npos || seg.find(L']', open) == std::wstring::npos)
    {
        step.name = seg;
        return true;
    }
    step.name = seg.substr(0, open);
    while (open != std::wstring::npos)
    {
        size_t close = seg.find(L']', open);
        if (close == std::wstring::npos)
            return false;
        size_t eq = seg.find(L'=', open);
        // The '=' and both quotes must lie before the first ']', so a value written in the path
        // text cannot contain ']'.
        if (eq == std::wstring::npos || eq > close)
            return false;
        size_t q1 = seg.find(L'"', eq);
        if (q1 == std::wstring::npos || q1 > close)
            return false;
        size_t q2 = seg.find(L'"', q1 + 1);
        if (q2 == std::wstring::npos || q2 > close || q2 == q1 + 1)
            return false;
        // For language[lang="de"] open is 8, eq 13, q1 14, q2 17 and close 18, which gives the
        // name "language", the attribute "lang" and the value "de".
        step.predicates.emplace_back(seg.substr(open + 1, eq - open - 1), seg.substr(q1 + 1, q2 - q1 - 1));
        // Further predicates may follow; text between a ']' and the next '[' is ignored.
        open = seg.find(L'[', close);
    }
    return true;
}

XmlNode* FirstMatch(const XmlPath& path, const XmlNode& parent, const XmlPathStep& step)
{
    for (XmlNode* c : parent.GetChildren(step.name))
        if (path.Matches(*c, step))
            return c;
    return nullptr;
}

// Walks every step but the last; nothing when a level is missing.
const XmlNode* ParentLevel(const XmlNode* start, const XmlPath& path)
{
    const auto& steps = path.GetSteps();
    const XmlNode* cur = start;
    // There is no backtracking: for a/b with two a children, of which only the second holds a b,
    // the walk stays in the first and nothing is found. Writing i + 1 rather than size() - 1 keeps
    // an empty list from wrapping around.
    for (size_t i = 0; cur && i + 1 < steps.size(); ++i)
        cur = FirstMatch(path, *cur, steps[i]);
    return cur;
}
} // namespace

XmlPath::XmlPath(const std::wstring& path)
{
    KMETHOD_BEGIN(L"XmlPath::XmlPath")
    std::vector<std::wstring> segments;
    size_t pos = 0;
    while (pos < path.size())
    {
        size_t slash = path.find(L'/', pos);
        if (slash == std::wstring::npos)
            slash = path.size();
        // Empty pieces are dropped, so "/a//b/" gives the two steps a and b.
        if (slash > pos)
            segments.push_back(path.substr(pos, slash - pos));
        pos = slash + 1;
    }
    bool faulty = false;
    // The segment with the fault keeps what was read before it, so a[x=""] becomes plain a.
    // Segments after it become empty steps, which match nothing but keep the path's length.
    for (const std::wstring& seg : segments)
    {
        XmlPathStep step;
        if (!faulty && !ReadSegment(seg, step))
            faulty = true;
        else if (faulty)
            step = XmlPathStep{};
        m_steps.push_back(std::move(step));
    }
    KMETHOD_END
}

XmlPath& XmlPath::Child(const std::wstring& name)
{
    KMETHOD_BEGIN(L"XmlPath::Child")
    m_steps.push_back(XmlPathStep{name, {}});
    return *this;
    KMETHOD_END
}

XmlPath& XmlPath::Where(const std::wstring& attribute, const std::wstring& value)
{
    KMETHOD_BEGIN(L"XmlPath::Where")
    if (m_steps.empty())
        m_steps.push_back(XmlPathStep{}); // a predicate without an element matches nothing
    if (!value.empty())
        m_steps.back().predicates.emplace_back(attribute, value);
    return *this;
    KMETHOD_END
}

// The element name is compared with case, predicate values without, and all predicates must hold.
// An empty step name is refused first, because a node's name may be empty too.
bool XmlPath::Matches(const XmlNode& node, const XmlPathStep& step) const
{
    if (step.name.empty() || node.GetName() != step.name)
        return false;
    for (const auto& [attr, value] : step.predicates)
    {
        auto actual = node.GetAttributeValue(attr);
        if (!actual || !KXmlText::EqualsNoCase(*actual, value))
            return false;
    }
    return true;
}

XmlNode* SelectNode(const XmlNode* start, const XmlPath& path)
{
    KMETHOD_BEGIN(L"SelectNode")
    if (!start)
        return nullptr;
    // A path without steps, such as "" or "/", selects the start node itself.
    if (path.GetSteps().empty())
        return const_cast<XmlNode*>(start);
    const XmlNode* parent = ParentLevel(start, path);
    return parent ? FirstMatch(path, *parent, path.GetSteps().back()) : nullptr;
    KMETHOD_END
}

// The result is cleared even when nothing can be found. Matches come in tree order and all share
// one parent.
size_t SelectNodes(const XmlNode* start, const XmlPath& path, std::vector<XmlNode*>& result)
{
    KMETHOD_BEGIN(L"SelectNodes")
    result.clear();
    if (!start)
        return 0;
    if (path.GetSteps().empty())
    {
        result.push_back(const_cast<XmlNode*>(start));
        return 1;
    }
    const XmlNode* parent = ParentLevel(start, path);
    if (!parent)
        return 0;
    for (XmlNode* c : parent->GetChildren(path.GetSteps().back().name))
        if (path.Matches(*c, path.GetSteps().back()))
            result.push_back(c);
    return result.size();
    KMETHOD_END
}
