/*
 * Holds the programs of a setup configuration, grouped by id and sorted by version. Text or a
 * parsed tree goes through LoadPrograms, which makes a configuration of each program element, and
 * AddProgram, which files it in the set of its id. m_programs keeps the sets in the order their
 * ids first appeared and m_index maps an id to its position there, so the two must change
 * together. LoadBaseConfig clears everything and therefore comes before any programs are added.
 * The sets own the configurations, so the raw pointers handed out die with them.
 */
#include "KInstallConfig.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KMethodGuard.h"
#include "KVersionHelper.h"
#include "KXmlPath.h"

// The highest version comes first in a set, and the GetLatest methods rely on this by taking
// begin(). Equal versions give false both ways, as std::map requires; a test with >= would break
// its ordering.
bool CKVersionGreater::operator()(const std::wstring& a, const std::wstring& b) const
{
    return CKVersionHelper::Compare(a, b) > 0;
}

// Keeps the installer library loaded for the object's lifetime; a system without it works too.
// Its load (a dozen libraries) waits until the first window is up: the first view does not need
// it, and an installer query made before then loads it by itself.
CKInstallConfig::CKInstallConfig() : m_msi(L"msi.dll") {}

HMODULE CKInstallConfig::GetInstallerLibrary()
{
    return m_msi.Get();
}

CKInstallConfig::~CKInstallConfig()
{
    KLOGGED_BEGIN(L"CKInstallConfig::~CKInstallConfig")
    ClearPrograms();
    KLOGGED_END
}

std::wstring CKInstallConfig::ReadConfigText(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKInstallConfig::ReadConfigText")
    return CKFileUtilities::ReadTextFile(path, KENC_UTF8_ELSE_ANSI);
    KMETHOD_END
}

// Program elements in the text only become part of m_root here; LoadProgramConfigs makes
// configurations of them.
void CKInstallConfig::LoadBaseConfig(const std::wstring& xml)
{
    KMETHOD_BEGIN(L"CKInstallConfig::LoadBaseConfig")
    Clear();
    XmlParseSettings settings = XmlParseSettings::Untrimmed();
    m_root.Load(xml, settings);
    KMETHOD_END
}

void CKInstallConfig::AddProgramConfigs(const std::wstring& xml, ProgramOrigin origin,
                                        bool includeNWARequired, const std::wstring& baseUrl)
{
    KMETHOD_BEGIN(L"CKInstallConfig::AddProgramConfigs")
    if (xml.empty())
        return;
    XmlNode tree;
    XmlParseSettings settings = XmlParseSettings::Untrimmed();
    tree.Load(xml, settings);
    // The tree is thrown away afterwards: its program elements move into the configurations.
    LoadPrograms(tree, origin, includeNWARequired, baseUrl, true);
    KMETHOD_END
}

// Copies the program elements and leaves the tree whole, so GetRoot() can be passed.
void CKInstallConfig::LoadProgramConfigs(const XmlNode& tree, ProgramOrigin origin, bool includeNWARequired,
                                         const std::wstring& baseUrl)
{
    KMETHOD_BEGIN(L"CKInstallConfig::LoadProgramConfigs")
    LoadPrograms(tree, origin, includeNWARequired, baseUrl, false);
    KMETHOD_END
}

void CKInstallConfig::LoadPrograms(const XmlNode& tree, ProgramOrigin origin, bool includeNWARequired,
                                   const std::wstring& baseUrl, bool takeElements)
{
    KMETHOD_BEGIN(L"CKInstallConfig::LoadPrograms")
    std::wstring packageBase = GetUpdateServerBinBaseURL(tree);
    if (packageBase.empty())
        packageBase = baseUrl;
    if (packageBase.empty())
        packageBase = CKFileUtilities::GetPathFromFilename(GetUpdateServerXMLConfigURL(true));

    // The nodes are mutable although the tree is const: with takeElements they are really detached
    // from it, and the caller must not expect to find them there afterwards.
    std::vector<XmlNode*> nodes;
    SelectNodes(&tree, KFormat(L"%s/%s", L"programs", L"program"), nodes);
    if (!takeElements)
    {
        for (const XmlNode* node : nodes)
            AddProgram(std::make_unique<CKProgramConfig>(*node, m_language, origin, packageBase),
                       includeNWARequired);
    }
    else
    {
        // Detached from the back, each one is the last child: no shifting of the others.
        std::vector<std::unique_ptr<XmlNode>> elements(nodes.size());
        // For three nodes i runs 2, 1, 0, and for none the body is skipped. Storing by index
        // restores document order, which matters because AddProgram keeps the first of equal
        // versions.
        for (size_t i = nodes.size(); i-- > 0;)
            elements[i] = nodes[i]->GetParent()->DetachChild(nodes[i]);
        for (auto& element : elements)
            AddProgram(std::make_unique<CKProgramConfig>(std::move(element), m_language, origin, packageBase),
                       includeNWARequired);
    }
    // Runs after all programs are in, because a program may stand before the one whose language it
    // follows.
    InitDependantLanguages();
    KMETHOD_END
}

void CKInstallConfig::AddProgram(std::unique_ptr<CKProgramConfig> config, bool includeNWARequired)
{
    KMETHOD_BEGIN(L"CKInstallConfig::AddProgram")
    if (!includeNWARequired && config->IsNWARequired())
        return;
    const std::wstring id = config->GetProgramID();
    auto found = m_index.find(id);
    CKProgramVersionSet* set;
    if (found == m_index.end())
    {
        // Each set is allocated on its own, so pointers to it stay good when the vector grows.
        m_programs.push_back(std::make_unique<CKProgramVersionSet>());
        // Sets are only appended or all cleared at once, so a stored position stays right: the
        // third id gets 2 and keeps it.
        m_index.emplace(id, m_programs.size() - 1);
        set = m_programs.back().get();
    }
    else
    {
        set = m_programs[found->second].get();
        // A mandatory update replaces whatever was offered for this program before.
        if (config->IsCDInstallDisabled())
            ClearMap(*set);
    }
    // If the version is already present, emplace inserts nothing and the new configuration is
    // destroyed.
    const std::wstring version = config->GetSetupVersionNumber();
    // The first of two equal versions stays.
    set->emplace(version, std::move(config));
    KMETHOD_END
}

void CKInstallConfig::ClearPrograms()
{
    KMETHOD_BEGIN(L"CKInstallConfig::ClearPrograms")
    m_index.clear();
    m_programs.clear();
    KMETHOD_END
}

// The language survives, so programs loaded next are still created with it.
void CKInstallConfig::Clear()
{
    KMETHOD_BEGIN(L"CKInstallConfig::Clear")
    ClearPrograms();
    m_root.Clear();
    m_root.SetName(L"");
    m_root.SetValue(L"");
    KMETHOD_END
}

// Empties the set but leaves it in place, so its position and its entry in m_index still hold.
// Pointers to its former configurations are dead afterwards.
void CKInstallConfig::ClearMap(CKProgramVersionSet& set)
{
    KMETHOD_BEGIN(L"CKInstallConfig::ClearMap")
    set.clear();
    KMETHOD_END
}

size_t CKInstallConfig::GetProgramCount() const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetProgramCount")
    return m_programs.size();
    KMETHOD_END
}

// Null for an unknown id. The set stays owned by this object.
CKProgramVersionSet* CKInstallConfig::GetProgramConfigsByID(const std::wstring& id) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetProgramConfigsByID")
    auto found = m_index.find(id);
    return found == m_index.end() ? nullptr : m_programs[found->second].get();
    KMETHOD_END
}

CKProgramConfig* CKInstallConfig::GetLatestProgramConfigByID(const std::wstring& id) const
{
    // A set emptied by ClearMap is still found by its id, and begin() of an empty map must not be
    // read.
    KMETHOD_BEGIN(L"CKInstallConfig::GetLatestProgramConfigByID")
    const CKProgramVersionSet* set = GetProgramConfigsByID(id);
    return set && !set->empty() ? set->begin()->second.get() : nullptr;
    KMETHOD_END
}

// Positions follow the order in which the ids were first added, not the versions or names. Null
// when out of range or when the set is empty.
CKProgramConfig* CKInstallConfig::GetLatestProgramConfigAt(size_t position) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetLatestProgramConfigAt")
    if (position >= m_programs.size() || m_programs[position]->empty())
        return nullptr;
    return m_programs[position]->begin()->second.get();
    KMETHOD_END
}

// Null when the set has no version of this origin.
CKProgramConfig* CKInstallConfig::FindBestConfigOfOrigin(const CKProgramVersionSet& set, ProgramOrigin origin,
                                                         bool uninstaller) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::FindBestConfigOfOrigin")
    CKProgramConfig* result = nullptr;
    for (const auto& entry : set)
    {
        CKProgramConfig* config = entry.second.get();
        if (config->GetProgramOrigin() != origin)
            continue;
        // An uninstaller prefers the version that is actually installed.
        if (result && uninstaller && !config->IsAnyVerInstalled())
            continue;
        result = config;
    }
    return result;
    KMETHOD_END
}

// Accepts null, so the result of GetProgramConfigsByID can be passed on without a test.
CKProgramConfig* CKInstallConfig::FindBestConfig(const CKProgramVersionSet* set, ProgramOrigin origin) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::FindBestConfig")
    return set ? FindBestConfig(*set, origin, IsUninstallerXML()) : nullptr;
    KMETHOD_END
}

CKProgramConfig* CKInstallConfig::FindBestConfig(const CKProgramVersionSet& set, ProgramOrigin origin,
                                                 bool uninstaller) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::FindBestConfig")
    if (origin != Any)
        return FindBestConfigOfOrigin(set, origin, uninstaller);
    // For Any, each origin first names its own candidate and the higher version wins. Media keeps
    // a tie: web 2.1 beats media 2.0, but with 2.0 on both the media one is returned.
    CKProgramConfig* media = FindBestConfigOfOrigin(set, Media, uninstaller);
    CKProgramConfig* web = FindBestConfigOfOrigin(set, Web, uninstaller);
    if (!media || !web)
        return media ? media : web;
    return CKVersionHelper::Compare(web->GetSetupVersionNumber(), media->GetSetupVersionNumber()) > 0 ? web
                                                                                                      : media;
    KMETHOD_END
}

void CKInstallConfig::GetProgramConfigsByCategory(const std::wstring& categoryId,
                                                  std::vector<CKProgramVersionSet*>& result) const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetProgramConfigsByCategory")
    result.clear();
    // Read once, since the answer comes from m_root and is the same for all sets.
    const bool uninstaller = IsUninstallerXML();
    for (const auto& set : m_programs)
    {
        // Only the category of the best version counts; a set whose other versions name categoryId
        // is left out.
        const CKProgramConfig* best = FindBestConfig(*set, Any, uninstaller);
        if (best && best->GetCategory() == categoryId)
            result.push_back(set.get());
    }
    KMETHOD_END
}

std::wstring CKInstallConfig::GetLanguage() const
{
    KMETHOD_BEGIN(L"CKInstallConfig::GetLanguage")
    return m_language;
    KMETHOD_END
}

// Overwrites the language of all loaded versions, including programs that follow another one.
// Programs loaded later receive the code when they are created.
void CKInstallConfig::SetLanguage(const std::wstring& code)
{
    KMETHOD_BEGIN(L"CKInstallConfig::SetLanguage")
    m_language = code;
    for (const auto& set : m_programs)
        for (const auto& entry : *set)
            entry.second->SetLanguage(code);
    KMETHOD_END
}

// Gives each program that names another in GetLangFromID the language of that one's highest
// version. If the named id is not loaded, the program keeps its language.
void CKInstallConfig::InitDependantLanguages()
{
    KMETHOD_BEGIN(L"CKInstallConfig::InitDependantLanguages")
    for (const auto& set : m_programs)
        for (const auto& entry : *set)
        {
            const std::wstring from = entry.second->GetLangFromID();
            if (from.empty())
                continue;
            if (const CKProgramConfig* leader = GetLatestProgramConfigByID(from))
                entry.second->SetLanguage(leader->GetLanguage());
        }
    KMETHOD_END
}

// Passes the language on to direct followers only; programs that follow those are not touched.
void CKInstallConfig::SetDependantLanguages(const CKProgramConfig& program)
{
    KMETHOD_BEGIN(L"CKInstallConfig::SetDependantLanguages")
    const std::wstring id = program.GetProgramID();
    const std::wstring language = program.GetLanguage();
    for (const auto& set : m_programs)
        for (const auto& entry : *set)
            if (entry.second->GetLangFromID() == id)
                entry.second->SetLanguage(language);
    KMETHOD_END
}
