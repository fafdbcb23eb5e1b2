#pragma once
#include "KXmlNode.h"
#include <string>
#include <utility>
#include <vector>

struct XmlPathStep
{
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> predicates; // attribute name, expected value
};

// A path of element names with attribute predicates, e.g. languages/language[lang="de"].
// Building never fails: a malformed path matches nothing or less.
// Values that come from data are added with Where, never formatted into the text, so that an id
// holding "/", "[" or a quote still matches itself:
//     XmlPath(L"forms").Child(L"form").Where(L"id", formId).Child(L"controls")
class XmlPath
{
public:
    XmlPath() = default;
    XmlPath(const std::wstring& path);
    XmlPath(const wchar_t* path) : XmlPath(std::wstring(path)) {}

    // Appends a step for the element name.
    XmlPath& Child(const std::wstring& name);
    // Adds a predicate to the last step: the attribute must exist and equal value (case ignored).
    // An empty value adds nothing, as [attr=""] in the text form is not read.
    XmlPath& Where(const std::wstring& attribute, const std::wstring& value);

    const std::vector<XmlPathStep>& GetSteps() const { return m_steps; }
    bool Matches(const XmlNode& node, const XmlPathStep& step) const;

private:
    std::vector<XmlPathStep> m_steps;
};

XmlNode* SelectNode(const XmlNode* start, const XmlPath& path);
size_t SelectNodes(const XmlNode* start, const XmlPath& path, std::vector<XmlNode*>& result);
