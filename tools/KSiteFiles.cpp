/*
 * Turns the file names in a configuration into published copies placed by their content. Plan
 * walks the programs, resolves their paths against the packages folder and keeps digests, sizes
 * and the referring nodes; Publish works from that stored result, so Plan has to run first and the
 * nodes must stay alive in between. Both take the published place from Target, which lets Plan
 * refuse clashing names before anything is written. Names that differ only in case are refused,
 * not merged.
 */
#include "KSiteFiles.h"
#include "KErrorCodes.h"
#include "KException.h"
#include "KFileUtilities.h"
#include "KMethodGuard.h"
#include "KSitePaths.h"
#include "KSitePublisher.h"
#include "KSiteRefusal.h"
#include "KStringHelper.h"
#include "KURLHelpers.h"
#include "KXmlAttribute.h"
#include "KXmlPath.h"
#include <set>

namespace
{
void SetAttribute(XmlNode& node, const std::wstring& name, const std::wstring& value)
{
    if (XmlAttribute* attribute = node.GetAttribute(name))
        attribute->SetValue(value);
    else
        node.AppendAttribute(name, value);
}

std::wstring LocalPath(const std::wstring& folder, const std::wstring& relative)
{
    return CKFileUtilities::ConcatPathname(folder, CKFileUtilities::SetPathSeparator(relative, L'\\'));
}

std::wstring PathOf(const XmlNode& node)
{
    return node.GetAttributeValue(L"path").value_or(std::wstring());
}

// Every element that names a file: (element, is a package, program id).
template <typename Visit> void ForEachReference(const XmlNode& root, Visit visit)
{
    std::vector<XmlNode*> programs;
    SelectNodes(&root, L"programs/program", programs);
    for (XmlNode* program : programs)
    {
        const std::wstring id = program->GetAttributeValue(L"id").value_or(std::wstring());
        std::vector<XmlNode*> packages, pictures;
        SelectNodes(program, L"setup-prog", packages);
        for (XmlNode* package : packages)
            visit(package, true, id);
        SelectNodes(program, L"resources/resourceImage", pictures);
        // A picture without a path is passed over, while a setup-prog without one still reaches
        // the visitor, so that Add can refuse it.
        for (XmlNode* picture : pictures)
            if (!PathOf(*picture).empty())
                visit(picture, false, id);
    }
}
} // namespace

CKSiteFiles::CKSiteFiles(XmlNode& root, const std::wstring& baseUrl, const std::wstring& configName)
    : m_root(root), m_baseUrl(baseUrl), m_configName(configName)
{
}

// Ties one reference to its File entry and creates the entry the first time a path is seen.
// Programs that name the same path share an entry, so its source is checked and digested once.
void CKSiteFiles::Add(XmlNode* node, bool package, const std::wstring& programId)
{
    KMETHOD_BEGIN(L"CKSiteFiles::Add")
    const std::wstring path = PathOf(*node);
    if (path.empty())
        throw KSITE_REFUSE(L"Program \"" + programId + L"\" has a setup-prog without a path.");
    const std::wstring relative = CKSitePaths::SiteRelativePath(path, m_downloads, m_baseUrl);
    if (CKStringHelper::EqualsNoCase(relative, m_configName))
        throw KSITE_REFUSE(L"Program \"" + programId + L"\" names the configuration itself (\"" + path +
                           L"\").");
    // The lower-case key brings together spellings such as "Tools/App.exe" and "tools/app.exe";
    // the stored spelling then differs from the new one and the second is refused.
    const std::wstring lower = CKSitePaths::Lower(relative);
    auto found = m_byName.find(lower);
    if (found == m_byName.end())
    {
        const std::wstring source = LocalPath(m_packagesFolder, relative);
        if (!CKFileUtilities::FileExists(source) || CKFileUtilities::IsDirectory(source))
            throw KSITE_REFUSE(L"Program \"" + programId + L"\" names \"" + path +
                               L"\", but the packages folder \"" + m_packagesFolder + L"\" has no file \"" +
                               CKFileUtilities::SetPathSeparator(relative, L'\\') + L"\".");
        // The size before the push is the index of the new entry: with two files present, the
        // third gets 2. An index stays valid when the vector grows, where a pointer would not.
        found = m_byName.emplace(lower, m_files.size()).first;
        m_files.push_back(File{relative, source, {}, 0, {}});
    }
    else if (m_files[found->second].relative != relative)
        throw KSITE_REFUSE(L"The template names \"" + m_files[found->second].relative + L"\" and \"" +
                           relative + L"\", which a web server may take for two files and Windows for one.");
    // A path containing "://" counts as absolute, which later decides both where the copy goes and
    // how the configuration names it.
    m_files[found->second].references.push_back(
        Reference{node, path.find(L"://") != std::wstring::npos, package});
    KMETHOD_END
}

std::wstring CKSiteFiles::FileName(const File& file)
{
    // For "a/b/setup.exe" the last slash is at 3 and the name starts at 4. Without a slash, npos +
    // 1 wraps to 0 and the whole path is the name.
    return file.relative.substr(file.relative.rfind(L'/') + 1);
}

std::wstring CKSiteFiles::Target(const File& file, const Reference& reference) const
{
    // A relative path is resolved by the clients against the downloads address, an absolute one is
    // published below the site root.
    return (reference.absolute ? std::wstring() : m_downloads) +
           CKSitePaths::ContentPath(file.checksums.Sha256(), FileName(file));
}

// Has to stay in step with Target: the relative form leaves out the downloads folder because
// clients add it, and only the absolute form is URL-encoded.
std::wstring CKSiteFiles::PathValue(const File& file, const Reference& reference) const
{
    const std::wstring path = CKSitePaths::ContentPath(file.checksums.Sha256(), FileName(file));
    return reference.absolute ? CKSitePaths::WithSlash(m_baseUrl) + URLEncode(path) : path;
}

void CKSiteFiles::Plan(const std::wstring& packagesFolder)
{
    KMETHOD_BEGIN(L"CKSiteFiles::Plan")
    m_packagesFolder = packagesFolder;
    // Set before the walk, since Add resolves each path against the downloads folder.
    m_downloads = CKSitePaths::DownloadsFolder(m_root, m_baseUrl);
    ForEachReference(m_root,
                     [this](XmlNode* node, bool package, const std::wstring& id) { Add(node, package, id); });
    // Every source is read once before anything is written: an unreadable one is refused here.
    std::map<std::wstring, std::wstring> targets; // lower case → as published
    for (File& file : m_files)
    {
        file.checksums = CKSitePublisher::Digest(file.source);
        file.size = CKFileUtilities::GetFileSize(file.source);
        for (const Reference& reference : file.references)
        {
            // Equal content in "a/Setup.exe" and "b/Setup.exe" leads to one shared target, which
            // is fine. With "b/setup.exe" instead, the targets differ only in case and are
            // refused.
            const std::wstring target = Target(file, reference);
            const auto inserted = targets.emplace(CKSitePaths::Lower(target), target);
            if (!inserted.second && inserted.first->second != target)
                throw KSITE_REFUSE(L"The template names two files of the same content as \"" +
                                   inserted.first->second + L"\" and \"" + target +
                                   L"\", which a web server may take for two files and Windows for one.");
        }
    }
    KMETHOD_END
}

std::vector<std::wstring> CKSiteFiles::Publish(const std::wstring& outputFolder)
{
    KMETHOD_BEGIN(L"CKSiteFiles::Publish")
    std::vector<std::wstring> published;
    std::set<std::wstring> done;
    for (const File& file : m_files)
    {
        for (const Reference& reference : file.references)
        {
            const std::wstring target = Target(file, reference);
            // A target reached by several references is published and listed once. A file named
            // both relatively and absolutely can have two targets, and then each gets its copy.
            if (done.insert(CKSitePaths::Lower(target)).second)
            {
                CKSitePublisher::PublishFile(file.source, LocalPath(outputFolder, target), file.checksums);
                published.push_back(target);
            }
            // Done for every reference, even when its target was published earlier, because each
            // node needs its own new path.
            SetAttribute(*reference.node, L"path", PathValue(file, reference));
            if (reference.package)
            {
                SetAttribute(*reference.node, L"filesize", std::to_wstring(file.size));
                SetAttribute(*reference.node, L"sha1checksum", file.checksums.Sha1());
                SetAttribute(*reference.node, L"sha256checksum", file.checksums.Sha256());
            }
        }
    }
    return published;
    KMETHOD_END
}

// Needs no Plan: it reads the paths the document holds at the time of the call, so Publish changes
// what it returns. Repeated paths stay in the list.
std::vector<std::wstring> CKSiteFiles::NamedPaths(const XmlNode& root, const std::wstring& baseUrl)
{
    KMETHOD_BEGIN(L"CKSiteFiles::NamedPaths")
    const std::wstring downloads = CKSitePaths::DownloadsFolder(root, baseUrl);
    std::vector<std::wstring> paths;
    ForEachReference(root, [&](XmlNode* node, bool, const std::wstring&) {
        paths.push_back(CKSitePaths::Lower(CKSitePaths::SiteRelativePath(PathOf(*node), downloads, baseUrl)));
    });
    return paths;
    KMETHOD_END
}
