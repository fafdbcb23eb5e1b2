/*
 * Keeps the XML tree together: a node holds its children and attributes through unique_ptr, while
 * lookups hand out raw pointers that stay usable until the owner drops the object. Attaching a
 * child sets its parent link and detaching clears it. Branch copies are deep and are built
 * completely before they are put in place.
 */
#include "KXmlNode.h"
#include "KMethodGuard.h"
#include <algorithm>

XmlNode::XmlNode(std::wstring name, std::wstring value, XmlNodeKind kind)
    : m_name(std::move(name)), m_value(std::move(value)), m_kind(kind)
{
}

XmlNode::~XmlNode() = default;

// Compares names with case and takes the first hit; AppendAttribute accepts duplicates, so a later
// one of the same name is hidden here.
XmlAttribute* XmlNode::GetAttribute(const std::wstring& name) const
{
    KMETHOD_BEGIN(L"XmlNode::GetAttribute")
    for (const auto& a : m_attributes)
        if (a->GetName() == name)
            return a.get();
    return nullptr;
    KMETHOD_END
}

std::optional<std::wstring> XmlNode::GetAttributeValue(const std::wstring& name) const
{
    KMETHOD_BEGIN(L"XmlNode::GetAttributeValue")
    if (const XmlAttribute* a = GetAttribute(name))
        return a->GetValue();
    return std::nullopt;
    KMETHOD_END
}

XmlAttribute* XmlNode::AppendAttribute(const std::wstring& name, const std::wstring& value)
{
    KMETHOD_BEGIN(L"XmlNode::AppendAttribute")
    m_attributes.push_back(std::make_unique<XmlAttribute>(this, name, value));
    // The pointer survives later growth of the vector, since only the unique_ptr moves and not the
    // attribute.
    return m_attributes.back().get();
    KMETHOD_END
}

// Looks at direct children only, in tree order. The result is a snapshot: removing a child
// afterwards leaves its pointer dangling.
std::vector<XmlNode*> XmlNode::GetChildren(const std::wstring& name) const
{
    KMETHOD_BEGIN(L"XmlNode::GetChildren")
    std::vector<XmlNode*> out;
    for (const auto& c : m_children)
        if (c->m_name == name)
            out.push_back(c.get());
    return out;
    KMETHOD_END
}

std::vector<XmlNode*> XmlNode::GetAllChildren() const
{
    KMETHOD_BEGIN(L"XmlNode::GetAllChildren")
    std::vector<XmlNode*> out;
    out.reserve(m_children.size());
    for (const auto& c : m_children)
        out.push_back(c.get());
    return out;
    KMETHOD_END
}

XmlNode* XmlNode::AppendChild(const std::wstring& name, const std::wstring& value)
{
    KMETHOD_BEGIN(L"XmlNode::AppendChild")
    return AppendChild(std::make_unique<XmlNode>(name, value));
    KMETHOD_END
}

// The node must not be null, as its parent link is written before it is stored.
XmlNode* XmlNode::AppendChild(std::unique_ptr<XmlNode> node)
{
    KMETHOD_BEGIN(L"XmlNode::AppendChild")
    node->m_parent = this;
    m_children.push_back(std::move(node));
    return m_children.back().get();
    KMETHOD_END
}

bool XmlNode::RemoveChild(const XmlNode* node)
{
    KMETHOD_BEGIN(L"XmlNode::RemoveChild")
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [node](const std::unique_ptr<XmlNode>& c) { return c.get() == node; });
    if (it == m_children.end())
        return false;
    // Destroys the child with its whole subtree, so the caller's pointer is dead after a true
    // result; DetachChild keeps the child alive.
    m_children.erase(it);
    return true;
    KMETHOD_END
}

std::unique_ptr<XmlNode> XmlNode::DetachChild(const XmlNode* node)
{
    KMETHOD_BEGIN(L"XmlNode::DetachChild")
    for (size_t i = m_children.size(); i-- > 0;)
        if (m_children[i].get() == node)
        {
            // Moved out before the erase, which would otherwise destroy the child.
            std::unique_ptr<XmlNode> child = std::move(m_children[i]);
            m_children.erase(m_children.begin() + i);
            child->m_parent = nullptr;
            return child;
        }
    return nullptr;
    KMETHOD_END
}

void XmlNode::Clear()
{
    m_children.clear();
    m_attributes.clear();
}

// Replaces name, value, kind, attributes and children, but leaves this node's own parent link
// alone.
void XmlNode::CopyBranch(const XmlNode& source)
{
    KMETHOD_BEGIN(L"XmlNode::CopyBranch")
    // Copy first: the source may live inside this node's own subtree.
    std::vector<std::unique_ptr<XmlAttribute>> attributes;
    for (const auto& a : source.m_attributes)
        attributes.push_back(std::make_unique<XmlAttribute>(this, a->GetName(), a->GetValue()));
    std::vector<std::unique_ptr<XmlNode>> children;
    for (const auto& c : source.m_children)
    {
        auto copy = std::make_unique<XmlNode>();
        copy->CopyBranch(*c);
        // The recursive call does not set the parent, and AppendChild is not used because the
        // copies wait in a local list.
        copy->m_parent = this;
        children.push_back(std::move(copy));
    }
    std::wstring name = source.m_name, value = source.m_value;
    // The allocations are done by now and only moves follow, so a copy that runs out of memory
    // leaves this node as it was.
    m_kind = source.m_kind;
    m_name = std::move(name);
    m_value = std::move(value);
    m_attributes = std::move(attributes);
    // Must come last: it destroys the old children, and source may be one of them.
    m_children = std::move(children);
    KMETHOD_END
}

XmlNode* XmlNode::AppendChildBranch(const XmlNode& source)
{
    KMETHOD_BEGIN(L"XmlNode::AppendChildBranch")
    auto copy = std::make_unique<XmlNode>();
    // Finished before the append, so source may be this node or one of its ancestors without the
    // copy containing itself.
    copy->CopyBranch(source);
    return AppendChild(std::move(copy));
    KMETHOD_END
}
