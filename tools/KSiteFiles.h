#pragma once
#include "KChecksums.h"
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class XmlNode;

// The files a configuration's programs name (packages and pictures): found in the operator's
// packages folder, published under content folders of the site, and named there in the
// configuration with their sizes and checksums.
class CKSiteFiles
{
public:
    CKSiteFiles(XmlNode& root, const std::wstring& baseUrl, const std::wstring& configName);

    // Finds every named file in the packages folder and reads its digest; raises a refusal for a
    // name a static site cannot serve or a file the folder lacks. Writes nothing.
    void Plan(const std::wstring& packagesFolder);
    // Publishes each file into the site (those already there are kept as they are) and points the
    // configuration at them. Returns their site-relative paths.
    std::vector<std::wstring> Publish(const std::wstring& outputFolder);

    // The site-relative paths a configuration names, in lower case.
    static std::vector<std::wstring> NamedPaths(const XmlNode& root, const std::wstring& baseUrl);

private:
    struct Reference
    {
        XmlNode* node;
        bool absolute;
        bool package; // a "setup-prog": gets the size and checksums
    };
    struct File
    {
        std::wstring relative; // where the template names it, below the site root
        std::wstring source;
        CKChecksums checksums;
        uint64_t size = 0;
        std::vector<Reference> references;
    };

    void Add(XmlNode* node, bool package, const std::wstring& programId);
    // Where a reference to the file is published, below the site root.
    std::wstring Target(const File& file, const Reference& reference) const;
    // The path attribute that names the published file.
    std::wstring PathValue(const File& file, const Reference& reference) const;
    static std::wstring FileName(const File& file);

    XmlNode& m_root;
    std::wstring m_baseUrl;
    std::wstring m_configName;
    std::wstring m_packagesFolder;
    std::wstring m_downloads;
    std::vector<File> m_files;
    std::map<std::wstring, size_t> m_byName; // lower-case relative path → index
};
