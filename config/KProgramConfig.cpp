/*
 * Answers questions about one installable program from an XML element that the object owns. The
 * element is searched anew on each call, mostly through GetAttribute, GetChildAttribute and
 * GetBoolAttribute, which turn missing data into an empty string or a default. Languages, install
 * path, argument patterns and install status are kept beside the element and are not written back
 * to it. The status and its link are raw pointers set together by SetInstallStatus, and the
 * destructor uses the link to announce that this object is going away.
 */
#include "KProgramConfig.h"
#include "KStringHelper.h"
#include "KFormat.h"
#include "KMethodGuard.h"
#include "KProgramStatusLink.h"
#include "KVersionHelper.h"
#include "KXmlPath.h"
#include <cstdlib>

namespace
{
bool EqualsNoCase(const std::wstring& a, const wchar_t* b)
{
    return CKStringHelper::EqualsNoCase(a, b);
}
} // namespace

// The text language and the setup language start out equal and differ only after one of their
// setters is called.
CKProgramConfig::CKProgramConfig(const XmlNode& program, const std::wstring& language, ProgramOrigin origin,
                                 const std::wstring& baseUrl)
    : m_element(std::make_unique<XmlNode>()), m_language(language), m_setupLanguage(language),
      m_origin(origin), m_baseUrl(baseUrl)
{
    KMETHOD_BEGIN(L"CKProgramConfig::CKProgramConfig")
    m_element->CopyBranch(program);
    KMETHOD_END
}

// A null element is replaced by an empty "program", so m_element is never null after construction.
// The other methods rely on that and dereference it unchecked; with the empty element they find no
// attributes and return their defaults.
CKProgramConfig::CKProgramConfig(std::unique_ptr<XmlNode> program, const std::wstring& language,
                                 ProgramOrigin origin, const std::wstring& baseUrl)
    : m_element(std::move(program)), m_language(language), m_setupLanguage(language), m_origin(origin),
      m_baseUrl(baseUrl)
{
    KMETHOD_BEGIN(L"CKProgramConfig::CKProgramConfig")
    if (!m_element)
        m_element = std::make_unique<XmlNode>(L"program");
    KMETHOD_END
}

// The status and its link stay null in the copy. If they were copied too, destroying the copy
// would report to a link that belongs to the original.
CKProgramConfig::CKProgramConfig(const CKProgramConfig& other)
    : m_element(std::make_unique<XmlNode>()), m_language(other.m_language),
      m_setupLanguage(other.m_setupLanguage), m_origin(other.m_origin), m_baseUrl(other.m_baseUrl),
      m_installPathPassed(other.m_installPathPassed)
{
    KMETHOD_BEGIN(L"CKProgramConfig::CKProgramConfig")
    m_element->CopyBranch(*other.m_element);
    // The patterns are duplicated, so a later SetArgPatterns on either object leaves the other
    // alone. Null stays null, which keeps "none attached" distinct from an empty list.
    if (other.m_argPatterns)
        m_argPatterns = std::make_unique<ArgPatterns>(*other.m_argPatterns);
    KMETHOD_END
}

CKProgramConfig::~CKProgramConfig()
{
    // The link is a raw pointer, so it must still be alive here. A link that goes away earlier has
    // to be removed first with SetInstallStatus(nullptr).
    if (m_statusLink)
        m_statusLink->ProgramConfigDestroyed(this);
}

// Names are compared exactly, including case. A missing attribute and one with an empty value give
// the same result, so callers cannot tell them apart.
std::wstring CKProgramConfig::GetAttribute(const wchar_t* name) const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetAttribute")
    // Compared in place: the program list asks for attributes of every program many times.
    for (const auto& attribute : m_element->GetAttributes())
        if (attribute->GetName() == name)
            return attribute->GetValue();
    return std::wstring();
    KMETHOD_END
}

std::wstring CKProgramConfig::GetChildAttribute(const wchar_t* child, const wchar_t* name) const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetChildAttribute")
    const XmlNode* node = SelectNode(m_element.get(), child);
    // A missing child and a missing attribute both give an empty string.
    return node ? node->GetAttributeValue(name).value_or(std::wstring()) : std::wstring();
    KMETHOD_END
}

bool CKProgramConfig::GetBoolAttribute(const wchar_t* name, bool defaultValue) const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetBoolAttribute")
    const std::wstring value = GetAttribute(name);
    // The default applies only to a missing or empty value. Any other text than "true", in
    // whatever case, means false: "yes" or "1" gives false even where the default is true.
    return value.empty() ? defaultValue : EqualsNoCase(value, L"true");
    KMETHOD_END
}

std::wstring CKProgramConfig::GetLanguage() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetLanguage")
    return m_language;
    KMETHOD_END
}

void CKProgramConfig::SetLanguage(const std::wstring& language)
{
    KMETHOD_BEGIN(L"CKProgramConfig::SetLanguage")
    m_language = language;
    KMETHOD_END
}

std::wstring CKProgramConfig::GetSetupLanguage() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSetupLanguage")
    return m_setupLanguage;
    KMETHOD_END
}

void CKProgramConfig::SetSetupLanguage(const std::wstring& language)
{
    KMETHOD_BEGIN(L"CKProgramConfig::SetSetupLanguage")
    m_setupLanguage = language;
    KMETHOD_END
}

std::wstring CKProgramConfig::GetProgramID() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetProgramID")
    return GetAttribute(L"id");
    KMETHOD_END
}

std::wstring CKProgramConfig::GetName() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetName")
    return GetAttribute(L"name");
    KMETHOD_END
}

std::wstring CKProgramConfig::GetCategory() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetCategory")
    return GetAttribute(L"category");
    KMETHOD_END
}

std::wstring CKProgramConfig::GetVendor() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetVendor")
    return GetAttribute(L"vendor");
    KMETHOD_END
}

std::wstring CKProgramConfig::GetLangFromID() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetLangFromID")
    return GetAttribute(L"lang-from");
    KMETHOD_END
}

// Gives 1 for "true", 2 for "always" and 0 for everything else, including a missing attribute.
// Three states are needed, so GetBoolAttribute would not do: it would turn "always" into false.
int CKProgramConfig::GetDefaultCheckState() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetDefaultCheckState")
    const std::wstring value = GetAttribute(L"default");
    if (EqualsNoCase(value, L"true"))
        return 1;
    if (EqualsNoCase(value, L"always"))
        return 2;
    return 0;
    KMETHOD_END
}

bool CKProgramConfig::GetDefaultUninstallState() const
{
    // Defaults to true, unlike the flags below: a program without the attribute counts as
    // selected.
    KMETHOD_BEGIN(L"CKProgramConfig::GetDefaultUninstallState")
    return GetBoolAttribute(L"default-uninst", true);
    KMETHOD_END
}

bool CKProgramConfig::IsAutoRun() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsAutoRun")
    return GetBoolAttribute(L"auto-run", false);
    KMETHOD_END
}

bool CKProgramConfig::IsHidden() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsHidden")
    return GetBoolAttribute(L"hidden", false);
    KMETHOD_END
}

bool CKProgramConfig::IsCustomInstallDisabled() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsCustomInstallDisabled")
    return GetBoolAttribute(L"disable-custom-inst", false);
    KMETHOD_END
}

bool CKProgramConfig::IsRebootForced() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsRebootForced")
    return GetBoolAttribute(L"force-reboot", false);
    KMETHOD_END
}

bool CKProgramConfig::IsNWARequired() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsNWARequired")
    return GetBoolAttribute(L"nwarequired", false);
    KMETHOD_END
}

// The explicit flag wins; otherwise the setup version decides. With "mandatory-update-for" at 2.0,
// a setup of version 1.9 or 2.0 is disabled and one of version 2.1 is not. If either version is
// missing there is nothing to compare, and the answer is false.
bool CKProgramConfig::IsCDInstallDisabled() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsCDInstallDisabled")
    if (GetBoolAttribute(L"disable-cd-install", false))
        return true;
    const std::wstring mandatoryFor = GetAttribute(L"mandatory-update-for");
    const std::wstring version = GetSetupVersionNumber();
    if (!mandatoryFor.empty() && !version.empty())
        return CKVersionHelper::Compare(version, mandatoryFor) <= 0;
    return false;
    KMETHOD_END
}

std::wstring CKProgramConfig::GetMinOSVersionNumber() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetMinOSVersionNumber")
    return GetAttribute(L"min-win-ver");
    KMETHOD_END
}

std::wstring CKProgramConfig::GetMaxOSVersionNumber() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetMaxOSVersionNumber")
    return GetAttribute(L"max-win-ver");
    KMETHOD_END
}

std::wstring CKProgramConfig::GetSupportedArchitecture() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSupportedArchitecture")
    return GetAttribute(L"arch");
    KMETHOD_END
}

std::wstring CKProgramConfig::GetSetupVersionNumber() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSetupVersionNumber")
    return GetChildAttribute(L"version-info", L"version");
    KMETHOD_END
}

std::wstring CKProgramConfig::GetSetupUpgradeCode() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSetupUpgradeCode")
    return GetChildAttribute(L"version-info", L"upgrade-code");
    KMETHOD_END
}

std::wstring CKProgramConfig::GetResourceText(const std::wstring& textId, const std::wstring& language,
                                              bool fallBackToEnglish) const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetResourceText")
    auto text = [&](const std::wstring& lang) {
        // Both the id and the language must match. The language comes from the caller; m_language
        // plays no part here.
        return XmlPath(L"resources/resourceText").Where(L"id", textId).Where(L"lang", lang);
    };
    const XmlNode* node = SelectNode(m_element.get(), text(language));
    // English is tried only when no element exists for the requested language. An element that is
    // there but has no "text" attribute ends the search and gives an empty string.
    if (!node && fallBackToEnglish)
        node = SelectNode(m_element.get(), text(L"en-uk"));
    return node ? node->GetAttributeValue(L"text").value_or(std::wstring()) : std::wstring();
    KMETHOD_END
}

// When the image id is unknown the result is false and the caller's path is left as it was.
// Otherwise ConvertDataFilePath decides both the result and the path, even for an element without
// a "path" attribute.
bool CKProgramConfig::GetResourceImagePath(const std::wstring& imageId, std::wstring& path) const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetResourceImagePath")
    const XmlNode* node =
        SelectNode(m_element.get(), XmlPath(L"resources/resourceImage").Where(L"id", imageId));
    if (!node)
        return false;
    return ConvertDataFilePath(node->GetAttributeValue(L"path").value_or(std::wstring()), path);
    KMETHOD_END
}

// The node belongs to m_element, so the pointer must not be deleted or used after this object is
// gone. It is null when there is no such element. Although the method is const, the node can be
// modified, and a change shows in later calls.
XmlNode* CKProgramConfig::GetDependenciesNode() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetDependenciesNode")
    return SelectNode(m_element.get(), L"dependencies");
    KMETHOD_END
}

XmlNode* CKProgramConfig::GetConflictsNode() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetConflictsNode")
    return SelectNode(m_element.get(), L"conflicts");
    KMETHOD_END
}

std::vector<std::wstring> CKProgramConfig::GetDependencies(int kind, const std::wstring& language,
                                                           const std::wstring& architecture) const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetDependencies")
    std::vector<std::wstring> ids;
    const XmlNode* dependencies = GetDependenciesNode();
    if (!dependencies)
        return ids;
    std::vector<XmlNode*> children;
    // Any kind other than 0, 1 or 2 selects nothing, and the result is then empty rather than an
    // error.
    if (kind == 0)
        SelectNodes(dependencies, KFormat(L"/%s", L"depend-on"), children);
    else if (kind == 1)
        SelectNodes(dependencies, KFormat(L"/%s", L"bundle"), children);
    else if (kind == 2)
        children = dependencies->GetAllChildren();
    for (const XmlNode* child : children)
    {
        // Kind 2 takes the children unfiltered, so nodes that are not elements have to be dropped
        // here.
        if (child->GetKind() != XmlNodeKind::Element)
            continue;
        const std::wstring id = child->GetAttributeValue(L"id").value_or(std::wstring());
        const std::wstring lang = child->GetAttributeValue(L"lang").value_or(std::wstring());
        const std::wstring arch = child->GetAttributeValue(L"arch").value_or(std::wstring());
        // "lang" and "arch" are restrictions, and an entry without them applies everywhere. An
        // entry with lang "de" is skipped for "fr-fr", while one without lang is kept for both. An
        // empty language or architecture argument therefore drops the entries that name one.
        // Duplicate ids are kept.
        if (id.empty() || (!lang.empty() && !EqualsNoCase(lang, language.c_str())) ||
            (!arch.empty() && !EqualsNoCase(arch, architecture.c_str())))
            continue;
        ids.push_back(id);
    }
    return ids;
    KMETHOD_END
}

std::vector<CKProgramConfig::Conflict> CKProgramConfig::GetConflicts() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetConflicts")
    std::vector<Conflict> conflicts;
    if (const XmlNode* node = GetConflictsNode())
        for (const XmlNode* child : node->GetAllChildren())
        {
            Conflict c{child->GetAttributeValue(L"id").value_or(std::wstring()),
                       child->GetAttributeValue(L"min-version").value_or(std::wstring()),
                       child->GetAttributeValue(L"max-version").value_or(std::wstring())};
            // An entry without an id names no program and is dropped. Either version limit may be
            // empty in what is returned, so the caller has to handle a missing bound.
            if (child->GetKind() == XmlNodeKind::Element && !c.id.empty())
                conflicts.push_back(std::move(c));
        }
    return conflicts;
    KMETHOD_END
}

std::vector<std::wstring> CKProgramConfig::GetSupportedMCs() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSupportedMCs")
    std::vector<std::wstring> models;
    std::vector<XmlNode*> nodes;
    SelectNodes(m_element.get(), L"supported-devices/mc", nodes);
    // Only an element with no "id" at all is skipped; an empty id is still added to the list.
    for (const XmlNode* node : nodes)
        if (auto id = node->GetAttributeValue(L"id"))
            models.push_back(*id);
    return models;
    KMETHOD_END
}

// The lower limit is inclusive and the upper one exclusive: with a minimum of 6.1 and a maximum of
// 6.3, versions 6.1 and 6.2 pass and 6.3 is refused. A missing limit leaves that side open.
bool CKProgramConfig::IsSupportedByWinVer(const std::wstring& systemVersion, WORD architecture) const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsSupportedByWinVer")
    const std::wstring minimum = GetMinOSVersionNumber();
    if (!minimum.empty() && CKVersionHelper::Compare(systemVersion, minimum) < 0)
        return false;
    const std::wstring maximum = GetMaxOSVersionNumber();
    if (!maximum.empty() && CKVersionHelper::Compare(systemVersion, maximum) >= 0)
        return false;
    const std::wstring arch = GetSupportedArchitecture();
    // The architecture must match exactly, so a program marked "x86" is refused on a 64-bit system
    // even though Windows could run it there. One meant for both has to leave "arch" out. On any
    // other architecture, a program that names one is refused.
    if (!arch.empty())
    {
        if (architecture == PROCESSOR_ARCHITECTURE_INTEL)
            return EqualsNoCase(arch, L"x86");
        if (architecture == PROCESSOR_ARCHITECTURE_AMD64)
            return EqualsNoCase(arch, L"x64");
        return false;
    }
    return true;
    KMETHOD_END
}

bool CKProgramConfig::IsSupportedByWinVer() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsSupportedByWinVer")
    return IsSupportedByWinVer(CKVersionHelper::GetVersionString(),
                               CKVersionHelper::GetWindowsArchitecture());
    KMETHOD_END
}

// Empty in a new object and also in a copy, whatever path the original held.
std::wstring CKProgramConfig::GetInstallPath() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetInstallPath")
    return m_installPath;
    KMETHOD_END
}

void CKProgramConfig::SetInstallPathPassed(bool passed)
{
    KMETHOD_BEGIN(L"CKProgramConfig::SetInstallPathPassed")
    m_installPathPassed = passed;
    KMETHOD_END
}

bool CKProgramConfig::IsInstallPathPassed() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsInstallPathPassed")
    return m_installPathPassed;
    KMETHOD_END
}

// The status is not owned and may be null, so callers test it before use.
CKInstallStatus* CKProgramConfig::GetInstallStatus() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetInstallStatus")
    return m_installStatus;
    KMETHOD_END
}

void CKProgramConfig::SetInstallStatus(CKInstallStatus* status, CKProgramStatusLink* link)
{
    KMETHOD_BEGIN(L"CKProgramConfig::SetInstallStatus")
    m_installStatus = status;
    // Without a status the link is dropped as well, even if one was passed, so the destructor has
    // nobody to notify. A link that was set before is replaced without being told.
    m_statusLink = status ? link : nullptr;
    KMETHOD_END
}

// The pointer stays valid only until the next SetArgPatterns or the end of this object, so it
// should not be stored.
const CKProgramConfig::ArgPatterns* CKProgramConfig::GetArgPatterns() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetArgPatterns")
    return m_argPatterns.get();
    KMETHOD_END
}

// Keeps its own copy in a new vector. An empty list still makes GetArgPatterns return a non-null
// pointer, and there is no way back to null through this method.
void CKProgramConfig::SetArgPatterns(const ArgPatterns& patterns)
{
    KMETHOD_BEGIN(L"CKProgramConfig::SetArgPatterns")
    m_argPatterns = std::make_unique<ArgPatterns>(patterns);
    KMETHOD_END
}
