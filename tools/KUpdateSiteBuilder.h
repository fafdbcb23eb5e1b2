#pragma once
#include "KBytes.h"
#include <cstdint>
#include <string>
#include <vector>

class XmlNode;

// Writes an update site that any static web server can serve, while it serves it: the packages and
// pictures a configuration template names, each published under a folder named after its content
// (a file a published configuration names is never replaced), then the configuration with each
// package's size, SHA-1 and SHA-256, a serial above the previous site's, signed with the operator's
// key, written last. Inputs that would make a broken site are refused before anything is written.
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
        // Empty: one above the previous site's, which must verify. Given: above the previous site's
        // when that verifies; the only way to start a site's serials.
        std::wstring serial;
        // The previous site's configuration; empty: the one already in the output folder, if any.
        std::wstring previousConfig;
    };

    struct Result
    {
        std::wstring configPath;
        uint64_t serial = 0;
        std::vector<std::wstring> files; // site-relative paths of the packages and pictures
        std::vector<std::wstring> notes; // what the operator should know although the site was written
    };

    static Result Build(const Options& options);

    // The serial of a configuration's text; 0 when it carries none.
    static uint64_t ReadSerial(const std::wstring& text, const std::wstring& configFile);
    static uint64_t ReadSerial(const std::wstring& configFile);
    // Raises a refusal unless the name is a plain file name for the configuration.
    static void CheckConfigName(const std::wstring& name);

private:
    static void CheckKeyMatchesCertificate(const KBytes& key, const std::wstring& keyFile,
                                           const std::wstring& certificateFile);
    static uint64_t NextSerial(const Options& options, const KBytes& certificate, Result& result);
};
