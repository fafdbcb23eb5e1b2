/*
 * Holds one name and value pair with a link back to its node; both strings are stored and returned
 * as given, without escaping or checks.
 */
#pragma once
#include <string>

class XmlNode;

// One attribute of an element; owned by that element.
class XmlAttribute
{
public:
    XmlAttribute(XmlNode* owner, std::wstring name, std::wstring value)
        : m_owner(owner), m_name(std::move(name)), m_value(std::move(value))
    {
    }

    const std::wstring& GetName() const { return m_name; }
    const std::wstring& GetValue() const { return m_value; }
    void SetName(const std::wstring& name) { m_name = name; }
    void SetValue(const std::wstring& value) { m_value = value; }
    XmlNode* GetOwner() const { return m_owner; }

private:
    // Not owning and without a setter: CopyBranch builds new attributes for the copying node.
    XmlNode* m_owner;
    std::wstring m_name;
    std::wstring m_value;
};
