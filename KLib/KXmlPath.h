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
class XmlPath
{
public:
    XmlPath() = default;
    XmlPath(const std::wstring& path);
    XmlPath(const wchar_t* path) : XmlPath(std::wstring(path)) {}

    const std::vector<XmlPathStep>& GetSteps() const { return m_steps; }
    bool Matches(const XmlNode& node, const XmlPathStep& step) const;

private:
    std::vector<XmlPathStep> m_steps;
};

XmlNode* SelectNode(const XmlNode* start, const XmlPath& path);
size_t SelectNodes(const XmlNode* start, const XmlPath& path, std::vector<XmlNode*>& result);
