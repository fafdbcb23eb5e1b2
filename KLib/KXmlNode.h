#pragma once
#include "KXmlAttribute.h"
#include "KXmlSettings.h"
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class XmlNodeKind
{
    Element,
    Comment,
    CData
};

// One element, comment or CDATA section of an XML tree. A node owns its children and attributes.
class XmlNode
{
public:
    static constexpr const wchar_t* CommentName = L"#COMMENT";
    static constexpr const wchar_t* CDataName = L"#CDATA";

    XmlNode() = default;
    explicit XmlNode(std::wstring name, std::wstring value = L"", XmlNodeKind kind = XmlNodeKind::Element);
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;
    ~XmlNode();

    const std::wstring& GetName() const { return m_name; }
    const std::wstring& GetValue() const { return m_value; }
    void SetName(const std::wstring& name) { m_name = name; }
    void SetValue(const std::wstring& value) { m_value = value; }
    XmlNodeKind GetKind() const { return m_kind; }
    XmlNode* GetParent() const { return m_parent; }

    // Parses the first element of text (from start) into this node. Returns the position just
    // after that element, or nothing on failure; settings receive the first error.
    std::optional<size_t> Load(const std::wstring& text, XmlParseSettings& settings, size_t start = 0);
    // Reads a file (any of the supported encodings) and loads it untrimmed with decoding.
    // Parse errors are not reported; file errors are.
    static void LoadFile(XmlNode& node, const std::wstring& fileName);

    std::wstring GetXml(const XmlWriteSettings& settings = XmlWriteSettings()) const;

    XmlAttribute* GetAttribute(const std::wstring& name) const;
    // Nothing when the attribute is absent, which callers tell apart from an empty value.
    std::optional<std::wstring> GetAttributeValue(const std::wstring& name) const;
    const std::vector<std::unique_ptr<XmlAttribute>>& GetAttributes() const { return m_attributes; }
    XmlAttribute* AppendAttribute(const std::wstring& name, const std::wstring& value);

    std::vector<XmlNode*> GetChildren(const std::wstring& name) const;
    std::vector<XmlNode*> GetAllChildren() const;
    size_t GetChildCount() const { return m_children.size(); }
    XmlNode* AppendChild(const std::wstring& name, const std::wstring& value = L"");
    XmlNode* AppendChild(std::unique_ptr<XmlNode> node);
    bool RemoveChild(const XmlNode* node);
    // Hands a child over to the caller; null when it is not a child. Cheapest for the last child.
    std::unique_ptr<XmlNode> DetachChild(const XmlNode* node);
    // Destroys children and attributes; name and value stay.
    void Clear();
    void CopyBranch(const XmlNode& source);
    XmlNode* AppendChildBranch(const XmlNode& source);

private:
    friend class CKXmlReader;
    void WriteTo(std::wstring& out, XmlWriteSettings& settings) const;

    std::wstring m_name;
    std::wstring m_value;
    XmlNodeKind m_kind = XmlNodeKind::Element;
    XmlNode* m_parent = nullptr;
    std::vector<std::unique_ptr<XmlNode>> m_children;
    std::vector<std::unique_ptr<XmlAttribute>> m_attributes;
};
