#pragma once
#include "KBytes.h"
#include <cstdint>
#include <string>
#include <vector>

class XmlNode;

// Writes an update site that any static web server can serve: the packages a configuration
// template names, copied to the paths their URLs name relative to the site root, and beside them
// the configuration with each package's size and SHA-1 filled in, a serial above the previous
// site's, signed with the operator's key. Inputs that would make a broken site are refused before
// anything is written.
class CKUpdateSiteBuilder
{
public:
    static constexpr const wchar_t* DefaultConfigName = L"internetupdate.xml";

    struct Options
    {
        std::wstring templateFile;
        std::wstring packagesFolder;
        std::wstring keyFile;         // private key blob (KSignTool genkey)
        std::wstring certificateFile; // the certificate the clients carry; the key must match it
        std::wstring outputFolder;
        std::wstring configName = DefaultConfigName;
        // The address the site root is served at: needed only where the template names packages by
        // absolute URL (those must lie under it).
        std::wstring baseUrl;
        // Empty: one above the previous site's. Given: must be above the previous site's.
        std::wstring serial;
        // The previous site's configuration; empty: the one already in the output folder, if any.
        std::wstring previousConfig;
    };

    struct Result
    {
        std::wstring configPath;
        uint64_t serial = 0;
        std::vector<std::wstring> files; // site-relative paths of the packages and pictures
    };

    static Result Build(const Options& options);

    // The path below the site root at which a client fetches what the template names by path
    // (relative to the site root, or through downloadsFolder, or an absolute URL under baseUrl);
    // raises a refusal for anything a static site cannot serve at that URL.
    static std::wstring SiteRelativePath(const std::wstring& path, const std::wstring& downloadsFolder,
                                         const std::wstring& baseUrl);
    // The serial of a signed configuration file; 0 when it carries none.
    static uint64_t ReadSerial(const std::wstring& configFile);

private:
    static void CheckKeyMatchesCertificate(const KBytes& key, const std::wstring& keyFile,
                                           const std::wstring& certificateFile);
    static uint64_t NextSerial(const Options& options);
    static void CheckRelativePath(const std::wstring& relative, const std::wstring& named);
    static std::wstring DownloadsFolder(const XmlNode& root, const std::wstring& baseUrl);
    static void CopyPackage(const std::wstring& source, const std::wstring& target);
    static void WriteConfig(const std::wstring& path, const std::wstring& text);
};
