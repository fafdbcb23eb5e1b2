#pragma once
#include <set>
#include <string>
#include <vector>

// Removes the package files of earlier builds from a site: those in the tool's content folders
// that no configuration at the site's root names any more. Run once no client can still be
// working from an earlier configuration.
class CKSitePruner
{
public:
    struct Options
    {
        std::wstring siteFolder;
        std::wstring certificateFile;
        std::wstring configName; // must verify against the certificate
        std::wstring baseUrl;    // as for the build, where configurations name absolute URLs
    };

    // The site-relative paths removed.
    static std::vector<std::wstring> Prune(const Options& options);

private:
    static std::set<std::wstring> KeptPaths(const Options& options);
    static void Sweep(const std::wstring& folder, const std::wstring& relative,
                      const std::set<std::wstring>& kept, std::vector<std::wstring>& removed);
};
