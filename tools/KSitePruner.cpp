/*
 * Deletes package files that no configuration at a site's root names. Prune has KeptPaths gather
 * the named paths first and only then lets Sweep walk the folder tree, so a refusal while
 * gathering leaves the site untouched. The set of kept paths links the two: Sweep looks up
 * lower-case site-relative paths in it and deletes only files that CKSitePaths::IsContentPath
 * accepts.
 */
#include "KSitePruner.h"
#include "KErrorCodes.h"
#include "KException.h"
#include "KFileUtilities.h"
#include "KHandle.h"
#include "KMethodGuard.h"
#include "KSiteFiles.h"
#include "KSitePaths.h"
#include "KSiteRefusal.h"
#include "KUpdateSigner.h"
#include "KUpdateSiteBuilder.h"
#include "KXMLRSig.h"
#include "KXmlPath.h"
#include <windows.h>

std::set<std::wstring> CKSitePruner::KeptPaths(const Options& options)
{
    KMETHOD_BEGIN(L"CKSitePruner::KeptPaths")
    CKUpdateSiteBuilder::CheckConfigName(options.configName);
    const std::wstring config = CKFileUtilities::ConcatPathname(options.siteFolder, options.configName);
    if (!CKFileUtilities::FileExists(config))
        throw KSITE_REFUSE(L"The site has no configuration \"" + config + L"\"; nothing was removed.");
    bool verified = false;
    // A failure to read or verify counts as not verified: the empty handler leaves the flag false,
    // so both cases end in the refusal below.
    try
    {
        verified = CKXMLRSig::VerifyXML(CKUpdateSigner::ReadTextFile(config),
                                        CKUpdateSigner::ReadBytes(options.certificateFile));
    }
    catch (const CKException&)
    {
    }
    // Pruning by a configuration that is not the operator's could remove what the real one names.
    if (!verified)
        throw KSITE_REFUSE(L"The configuration \"" + config +
                           L"\" does not verify against the certificate \"" + options.certificateFile +
                           L"\"; nothing was removed.");
    // A site may serve several configurations (--name): what any of them names stays.
    std::set<std::wstring> kept;
    WIN32_FIND_DATAW data;
    KFindHandle find(
        FindFirstFileW(CKFileUtilities::ConcatPathname(options.siteFolder, L"*.xml").c_str(), &data));
    if (!find)
        throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"Folder", options.siteFolder);
    do
    {
        // continue jumps to the loop condition, so the search still moves on to the next file.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::wstring file = CKFileUtilities::ConcatPathname(options.siteFolder, data.cFileName);
        XmlNode root;
        XmlParseSettings settings = XmlParseSettings::Trimmed();
        root.Load(CKUpdateSigner::ReadTextFile(file), settings);
        if (settings.errorOccurred)
            throw KSITE_REFUSE(L"The site's file \"" + file +
                               L"\" is not well-formed XML: what it names is unknown; nothing was removed.");
        // An XML file without a programs node is no configuration, so it adds nothing to the set.
        if (!SelectNode(&root, L"programs"))
            continue;
        for (const std::wstring& path : CKSiteFiles::NamedPaths(root, options.baseUrl))
            kept.insert(path);
    } while (FindNextFileW(find.get(), &data));
    return kept;
    KMETHOD_END
}

void CKSitePruner::Sweep(const std::wstring& folder, const std::wstring& relative,
                         const std::set<std::wstring>& kept, std::vector<std::wstring>& removed)
{
    KMETHOD_BEGIN(L"CKSitePruner::Sweep")
    WIN32_FIND_DATAW data;
    KFindHandle find(FindFirstFileW(CKFileUtilities::ConcatPathname(folder, L"*").c_str(), &data));
    // A folder that cannot be listed is passed over with its files left in place.
    if (!find)
        return;
    do
    {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = CKFileUtilities::ConcatPathname(folder, name);
        // The root passes an empty relative path, so its children get no leading slash.
        const std::wstring child = relative.empty() ? name : relative + L"/" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            // Children go first, because RemoveDirectoryW succeeds only on an empty folder; one
            // that still holds a kept file stays. The added x makes the test see a file: with D a
            // digest, packages/D has two segments and fails, packages/D/x has three and passes.
            Sweep(path, child, kept, removed);
            // An emptied content folder goes too; any other folder is the operator's.
            if (CKSitePaths::IsContentPath(child + L"/x"))
                RemoveDirectoryW(path.c_str());
        }
        else if (CKSitePaths::IsContentPath(child) && !kept.count(CKSitePaths::Lower(child)))
        {
            // DeleteFileW fails on a read-only file, so the attribute is cleared first.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!::DeleteFileW(path.c_str()))
                throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", path);
            removed.push_back(child);
        }
    } while (FindNextFileW(find.get(), &data));
    KMETHOD_END
}

std::vector<std::wstring> CKSitePruner::Prune(const Options& options)
{
    KMETHOD_BEGIN(L"CKSitePruner::Prune")
    const std::set<std::wstring> kept = KeptPaths(options);
    std::vector<std::wstring> removed;
    Sweep(options.siteFolder, L"", kept, removed);
    return removed;
    KMETHOD_END
}
