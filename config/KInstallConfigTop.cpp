// The top level of the setup configuration: languages, categories, vendors, documents, update server.
#include "KFormat.h"
#include "KStringHelper.h"
#include "KInstallConfig.h"
#include "KMethodGuard.h"
#include "KUpdateServerURL.h"
#include "KXmlPath.h"

namespace
{
// A null node and a missing attribute both give an empty string, so the result of SelectNode can
// be passed in directly. Code that must tell a missing attribute from an empty one calls
// GetAttributeValue itself.
std::wstring Attribute(const XmlNode* node, const wchar_t* name)
{
    return node ? node->GetAttributeValue(name).value_or(std::wstring()) : std::wstring();
}

bool EqualsNoCase(const std::wstring& a, const wchar_t* b)
{
    return CKStringHelper::EqualsNoCase(a, b);
}
} // namespace

// A missing attribute means no, and so does any value other than "true" in whatever case, such as
// "1".
bool CKInstallConfig::IsUninstallerXML() const
{
    KMETHOD_BEGIN(L"CKInstallConfig::IsUninstallerXML")
    return EqualsNoCase(Attribute(&m_root, L"uninstall-mode"), L"true");
    KMETHOD_END
}

bool CKInstallConfig::AdvertiseMediaPlayer11() const
{
    KMETHOD_BEGIN(L"CKInstallConfig::AdvertiseMediaPlayer11")
    const auto value = m_root.GetAttributeValue(L"advertise-wmp11");
    // The default is the reverse of IsUninstallerXML: a missing attribute means yes, but one that
    // is present must say "true", so an empty value means no.
    return !value || EqualsNoCase(*value, L"true");
    KMETHOD_END
}

// Decided by the program elements in m_root, not by m_programs: programs added from another text
// with AddProgramConfigs do not change the answer. Before LoadBaseConfig the root is empty and the
// answer is true.
bool CKInstallConfig::IsWebInstaller() const
{
    KMETHOD_BEGIN(L"CKInstallConfig::IsWebInstaller")
    return SelectNode(&m_root, KFormat(L"%s/%s", L"programs", L"program")) == nullptr;
    KMETHOD_END
}

// Only an explicit "false" in ui-available hides a language; without the attribute it counts as
// available. An element that lacks the requested attribute is skipped, so the lists of
// GetLanguages and GetFullLanguages match by position only if each language has both attributes.
std::vector<std::wstring> CKInstallConfig::GetLangAttributes(const wchar_t* attribute, bool onlyUILanguages) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetLangAttributes")
    std::vector<std::wstring> values;
    std::vector<XmlNode*> nodes;
    SelectNodes(&m_root, KFormat(L"/%s/%s", L"languages", L"language"), nodes);
    for (const XmlNode* node : nodes)
    {
        if (onlyUILanguages && EqualsNoCase(Attribute(node, L"ui-available"), L"false"))
            continue;
        if (auto value = node->GetAttributeValue(attribute))
            values.push_back(*value);
    }
    return values;
    KMETHOD_END
}

std::vector<std::wstring> CKInstallConfig::GetLanguages(bool onlyUILanguages) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetLanguages")
    return GetLangAttributes(L"lang", onlyUILanguages);
    KMETHOD_END
}

std::vector<std::wstring> CKInstallConfig::GetFullLanguages(bool onlyUILanguages) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetFullLanguages")
    return GetLangAttributes(L"lang-name", onlyUILanguages);
    KMETHOD_END
}

// Empty when the code is not listed or its element has no name.
std::wstring CKInstallConfig::GetLanguageName(const std::wstring& code) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetLanguageName")
    return Attribute(SelectNode(&m_root, XmlPath(L"languages/language").Where(L"lang", code)), L"lang-name");
    KMETHOD_END
}

// Looks up the document for the current m_language, so the answer can change after SetLanguage.
// For eulas, eula and en-uk it is the path of the eula element whose lang is en-uk. There is no
// fallback to another language: without a match the result is empty.
std::wstring CKInstallConfig::GetDocumentPath(const wchar_t* parent, const wchar_t* child) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetDocumentPath")
    return Attribute(SelectNode(&m_root, XmlPath(parent).Child(child).Where(L"lang", m_language)), L"path");
    KMETHOD_END
}

std::wstring CKInstallConfig::GetEULAPath() const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetEULAPath")
    return GetDocumentPath(L"eulas", L"eula");
    KMETHOD_END
}

std::wstring CKInstallConfig::GetNWAPath() const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetNWAPath")
    return GetDocumentPath(L"nwas", L"nwa");
    KMETHOD_END
}

std::wstring CKInstallConfig::GetWelcomePath() const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetWelcomePath")
    return GetDocumentPath(L"welcomes", L"welcome");
    KMETHOD_END
}

size_t CKInstallConfig::GetCategoryCount() const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetCategoryCount")
    std::vector<XmlNode*> nodes;
    // SelectNodes returns the number of matches; the list itself is not needed here.
    return SelectNodes(&m_root, KFormat(L"%s/%s", L"categories", L"category"), nodes);
    KMETHOD_END
}

size_t CKInstallConfig::GetVendorCount() const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetVendorCount")
    std::vector<XmlNode*> nodes;
    return SelectNodes(&m_root, KFormat(L"%s/%s", L"vendors", L"vendor"), nodes);
    KMETHOD_END
}

// Serves categories and vendors alike, the element names being the only difference. An empty
// result means either a position past the end or an element without an id, so loops should be
// bounded by GetCategoryCount or GetVendorCount.
std::wstring CKInstallConfig::GetCategoryIdHelper(size_t position, const wchar_t* parent, const wchar_t* child) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetCategoryIdHelper")
    std::vector<XmlNode*> nodes;
    SelectNodes(&m_root, KFormat(L"%s/%s", parent, child), nodes);
    return position < nodes.size() ? Attribute(nodes[position], L"id") : std::wstring();
    KMETHOD_END
}

std::wstring CKInstallConfig::GetCategoryId(size_t position) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetCategoryId")
    return GetCategoryIdHelper(position, L"categories", L"category");
    KMETHOD_END
}

std::wstring CKInstallConfig::GetVendorId(size_t position) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetVendorId")
    return GetCategoryIdHelper(position, L"vendors", L"vendor");
    KMETHOD_END
}

// The first condition picks the category and the second picks its text, because each Where applies
// to the step before it. An unknown id, a language without a text and a text element without the
// attribute all give an empty string.
std::wstring CKInstallConfig::GetCategoryText(const std::wstring& categoryId, const std::wstring& language) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetCategoryText")
    return Attribute(SelectNode(&m_root, XmlPath(L"categories/category")
                                             .Where(L"id", categoryId)
                                             .Child(L"resourceText")
                                             .Where(L"lang", language)),
                     L"text");
    KMETHOD_END
}

std::wstring CKInstallConfig::GetVendorText(const std::wstring& vendorId, const std::wstring& language) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetVendorText")
    return Attribute(SelectNode(&m_root, XmlPath(L"vendors/vendor")
                                             .Where(L"id", vendorId)
                                             .Child(L"resourceText")
                                             .Where(L"lang", language)),
                     L"text");
    KMETHOD_END
}

// Here the second condition compares the id of the image, so the path does not depend on the
// language.
std::wstring CKInstallConfig::GetCategoryImagePath(const std::wstring& categoryId, const std::wstring& imageId) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetCategoryImagePath")
    return Attribute(SelectNode(&m_root, XmlPath(L"categories/category")
                                             .Where(L"id", categoryId)
                                             .Child(L"resourceImage")
                                             .Where(L"id", imageId)),
                     L"path");
    KMETHOD_END
}

// Finds the text by position, so it also works for an element without an id. Selecting the nodes
// anew on each call keeps the positions in step with m_root and with GetCategoryIdHelper, which
// uses the same path.
std::wstring CKInstallConfig::GetCategoryTextHelper(size_t position, const wchar_t* parent, const wchar_t* child,
                                                    const std::wstring& language) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetCategoryTextHelper")
    std::vector<XmlNode*> nodes;
    SelectNodes(&m_root, KFormat(L"%s/%s", parent, child), nodes);
    if (position >= nodes.size())
        return std::wstring();
    // Any child with a matching lang will do, whatever its element name, and the first one wins.
    // The extra test for the attribute matters when language is empty: a child without lang also
    // reads as empty and would otherwise match.
    for (const XmlNode* text : nodes[position]->GetAllChildren())
        if (EqualsNoCase(Attribute(text, L"lang"), language.c_str()) && text->GetAttributeValue(L"lang"))
            return Attribute(text, L"text");
    return std::wstring();
    KMETHOD_END
}

std::wstring CKInstallConfig::GetCategoryTextAt(size_t position, const std::wstring& language) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetCategoryTextAt")
    return GetCategoryTextHelper(position, L"categories", L"category", language);
    KMETHOD_END
}

std::wstring CKInstallConfig::GetVendorTextAt(size_t position, const std::wstring& language) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetVendorTextAt")
    return GetCategoryTextHelper(position, L"vendors", L"vendor", language);
    KMETHOD_END
}

// With useDefault false an empty result tells the caller that the configuration names no server.
// Only a URL from the configuration goes through the conversion; the one from the registry is
// returned as it comes.
std::wstring CKInstallConfig::GetUpdateServerXMLConfigURL(bool useDefault) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetUpdateServerXMLConfigURL")
    // An empty attribute counts as missing: it names no server.
    const std::wstring url = Attribute(SelectNode(&m_root, L"updateserver"), L"configurl");
    if (!url.empty())
        return ConvertUpdateServerURLIfNeeded(url);
    return useDefault ? GetUpdateServerXMLURLFromRegistry() : std::wstring();
    KMETHOD_END
}

// Takes the tree as an argument because LoadPrograms asks the tree being loaded, which need not be
// m_root. An empty result makes it fall back to the caller's base address.
std::wstring CKInstallConfig::GetUpdateServerBinBaseURL(const XmlNode& tree)
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetUpdateServerBinBaseURL")
    return Attribute(SelectNode(&tree, L"updateserver"), L"downloadsurl");
    KMETHOD_END
}

// Ids come in the order of the selected nodes, duplicates included. Elements without an id are
// skipped, so an empty list can mean no elements or none with an id.
std::vector<std::wstring> CKInstallConfig::GetMediaIntendedMCs() const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetMediaIntendedMCs")
    std::vector<std::wstring> models;
    std::vector<XmlNode*> nodes;
    SelectNodes(&m_root, L"media/mc", nodes);
    for (const XmlNode* node : nodes)
        if (auto id = node->GetAttributeValue(L"id"))
            models.push_back(*id);
    return models;
    KMETHOD_END
}
