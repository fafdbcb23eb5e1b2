#pragma once
#include <string>

class XmlNode;

// Where the files of an update site lie: the path below the site root at which a client fetches
// what a configuration names, and the names a static site served from Windows can hold.
class CKSitePaths
{
public:
    // Every package is published under a folder named after its content, so that a new file never
    // takes the place of one that a published configuration names.
    static constexpr const wchar_t* ContentFolder = L"packages";

    // The path below the site root at which a client fetches what the configuration names by path
    // (relative to the site root, or through downloadsFolder, or an absolute URL under baseUrl);
    // raises a refusal for anything a static site cannot serve at that URL.
    static std::wstring SiteRelativePath(const std::wstring& path, const std::wstring& downloadsFolder,
                                         const std::wstring& baseUrl);
    // The folder below the site root that clients resolve relative package paths against: "" or
    // "folder/".
    static std::wstring DownloadsFolder(const XmlNode& root, const std::wstring& baseUrl);
    // "packages/<sha256>/<file name>".
    static std::wstring ContentPath(const std::wstring& sha256, const std::wstring& fileName);
    // Whether a site-relative path lies in a content folder the tool publishes ("packages/<64 hex>/").
    static bool IsContentPath(const std::wstring& relative);
    // CON, PRN, AUX, NUL, COM1-9, LPT1-9 (and the console's own names), with or without an
    // extension, in any case: Windows opens the device instead of a file of that name.
    static bool IsDeviceName(const std::wstring& segment);
    // Raises a refusal unless the site-relative path is a plain path inside the site.
    static void CheckRelativePath(const std::wstring& relative, const std::wstring& named);
    static std::wstring WithSlash(const std::wstring& url);
    static std::wstring Lower(std::wstring text);
};
