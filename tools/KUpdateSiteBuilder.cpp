#include "KUpdateSiteBuilder.h"
#include "KErrorCodes.h"
#include "KException.h"
#include "KFileUtilities.h"
#include "KMethodGuard.h"
#include "KSignature.h"
#include "KStringHelper.h"
#include "KURLHelpers.h"
#include "KUpdateSerial.h"
#include "KUpdateSigner.h"
#include "KXMLRSig.h"
#include "KXmlAttribute.h"
#include "KXmlPath.h"
#include <iterator>
#include <map>
#include <windows.h>

// An input that would make a broken site: the message says which and why.
#define KSITE_REFUSE(message) K_ERROR_MSG((message), KE_INVALID_PARAMETER)

namespace
{
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    return text.size() >= prefix.size() && _wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

std::wstring WithSlash(const std::wstring& url)
{
    return url.empty() || url.back() == L'/' ? url : url + L'/';
}

std::wstring FullPath(const std::wstring& path)
{
    wchar_t buffer[MAX_PATH * 2] = {};
    const DWORD n = GetFullPathNameW(path.c_str(), DWORD(std::size(buffer)), buffer, nullptr);
    return n > 0 && n < std::size(buffer) ? std::wstring(buffer, n) : path;
}

std::wstring LocalPath(const std::wstring& folder, const std::wstring& relative)
{
    return CKFileUtilities::ConcatPathname(folder, CKFileUtilities::SetPathSeparator(relative, L'\\'));
}

std::wstring Sha1Hex(const std::wstring& file)
{
    CKSignature signature;
    signature.Initialize();
    KBytes digest;
    signature.CalculateSHA1Hash(file, digest);
    return CKStringHelper::BytesToHexString(digest.data(), digest.size());
}

// One file of the site: where it comes from and the elements that name it.
struct SiteFile
{
    std::wstring relative;
    std::wstring source;
    std::vector<XmlNode*> packages; // "setup-prog" elements that get its size and checksum
};

void SetAttribute(XmlNode& node, const std::wstring& name, const std::wstring& value)
{
    if (XmlAttribute* attribute = node.GetAttribute(name))
        attribute->SetValue(value);
    else
        node.AppendAttribute(name, value);
}
} // namespace

std::wstring CKUpdateSiteBuilder::SiteRelativePath(const std::wstring& path,
                                                   const std::wstring& downloadsFolder,
                                                   const std::wstring& baseUrl)
{
    KMETHOD_BEGIN(L"CKUpdateSiteBuilder::SiteRelativePath")
    std::wstring relative;
    if (path.find(L"://") != std::wstring::npos)
    {
        const std::wstring base = WithSlash(baseUrl);
        if (base.empty() || !StartsWithNoCase(path, base))
            throw KSITE_REFUSE(L"The template names \"" + path +
                               L"\", which is not under the site's address. Name packages relative to the "
                               L"site root, or give the address the site is served at (--base-url).");
        std::wstring rest = path.substr(base.size());
        if (rest.find_first_of(L"?#") != std::wstring::npos)
            throw KSITE_REFUSE(L"The template names \"" + path +
                               L"\" with a query or fragment; a static site "
                               L"serves files only.");
        // The server decodes what the client sent: the file has the decoded name.
        relative = URLDecode(rest);
    }
    else
    {
        // The client escapes a relative path itself (spaces become %20), so the name is literal; a
        // "%" would be sent as is and decoded by the server into another name.
        if (path.find_first_of(L"%?#") != std::wstring::npos)
            throw KSITE_REFUSE(L"The template names \"" + path +
                               L"\": a relative package path may not contain %, ? or #.");
        relative = downloadsFolder + CKFileUtilities::SetPathSeparator(path, L'/');
    }
    CheckRelativePath(relative, path);
    return relative;
    KMETHOD_END
}

void CKUpdateSiteBuilder::CheckRelativePath(const std::wstring& relative, const std::wstring& named)
{
    KMETHOD_BEGIN(L"CKUpdateSiteBuilder::CheckRelativePath")
    // Each segment one plain file or folder name inside the site: nothing above the root, no drive,
    // no stream, and only characters that every client escapes the same way.
    bool bad = relative.empty() || relative.front() == L'/';
    for (const std::wstring& segment : CKStringHelper::Split(relative, L"/"))
    {
        if (segment.empty() || segment == L"." || segment == L".." || segment.back() == L'.' ||
            segment.back() == L' ')
            bad = true;
        for (wchar_t c : segment)
            if (c < 0x20 || c > 0x7e || wcschr(L"\\:*\"<>|%?#", c))
                bad = true;
    }
    if (bad)
        throw KSITE_REFUSE(L"The template names \"" + named +
                           L"\", which is not a plain path inside the site (ASCII names, no \"..\", "
                           L"no drive, no empty or dotted segments).");
    KMETHOD_END
}

std::wstring CKUpdateSiteBuilder::DownloadsFolder(const XmlNode& root, const std::wstring& baseUrl)
{
    KMETHOD_BEGIN(L"CKUpdateSiteBuilder::DownloadsFolder")
    // Clients resolve relative package paths against this address when the configuration names one.
    const XmlNode* server = SelectNode(&root, L"updateserver");
    const std::wstring downloads =
        server ? server->GetAttributeValue(L"downloadsurl").value_or(std::wstring()) : std::wstring();
    if (downloads.empty())
        return std::wstring();
    if (downloads.find(L"://") == std::wstring::npos)
        throw KSITE_REFUSE(L"The template's downloadsurl \"" + downloads + L"\" is not an absolute address.");
    // The folder of a file in it: "" at the site root, else "folder/".
    const std::wstring probe = SiteRelativePath(WithSlash(downloads) + L"x", L"", baseUrl);
    return probe.substr(0, probe.size() - 1);
    KMETHOD_END
}

uint64_t CKUpdateSiteBuilder::ReadSerial(const std::wstring& configFile)
{
    KMETHOD_BEGIN(L"CKUpdateSiteBuilder::ReadSerial")
    XmlNode root;
    XmlParseSettings settings = XmlParseSettings::Trimmed();
    root.Load(CKUpdateSigner::ReadTextFile(configFile), settings);
    const XmlNode* programs = settings.errorOccurred ? nullptr : SelectNode(&root, L"programs");
    if (!programs)
        throw KSITE_REFUSE(L"The previous configuration \"" + configFile +
                           L"\" is not an update configuration; its serial cannot be read (give --serial).");
    const std::optional<std::wstring> text = programs->GetAttributeValue(CKUpdateSerial::AttributeName);
    uint64_t serial = 0;
    if (text && !CKUpdateSerial::Parse(*text, serial))
        throw KSITE_REFUSE(L"The previous configuration \"" + configFile + L"\" has the serial \"" + *text +
                           L"\", which is not a number (give --serial).");
    return serial;
    KMETHOD_END
}

uint64_t CKUpdateSiteBuilder::NextSerial(const Options& options)
{
    KMETHOD_BEGIN(L"CKUpdateSiteBuilder::NextSerial")
    std::wstring previousFile = options.previousConfig;
    if (previousFile.empty())
        previousFile = CKFileUtilities::ConcatPathname(options.outputFolder, options.configName);
    else if (!CKFileUtilities::FileExists(previousFile))
        throw KSITE_REFUSE(L"The previous configuration \"" + previousFile + L"\" does not exist.");
    const uint64_t previous = CKFileUtilities::FileExists(previousFile) ? ReadSerial(previousFile) : 0;
    // Clients remember the highest serial they took and refuse anything lower.
    if (!options.serial.empty())
    {
        uint64_t serial = 0;
        if (!CKUpdateSerial::Parse(options.serial, serial))
            throw KSITE_REFUSE(L"The serial \"" + options.serial + L"\" is not a decimal number.");
        if (serial <= previous)
            throw KSITE_REFUSE(L"The serial " + options.serial +
                               L" is not above the previous site's serial " + std::to_wstring(previous) +
                               L" (\"" + previousFile +
                               L"\"): only a higher serial lets the clients refuse the older site.");
        return serial;
    }
    uint64_t next = previous + 1;
    if (!CKUpdateSerial::Parse(std::to_wstring(next), next))
        throw KSITE_REFUSE(L"The previous site's serial " + std::to_wstring(previous) +
                           L" cannot be raised.");
    return next;
    KMETHOD_END
}

void CKUpdateSiteBuilder::CheckKeyMatchesCertificate(const KBytes& key, const std::wstring& keyFile,
                                                     const std::wstring& certificateFile)
{
    KMETHOD_BEGIN(L"CKUpdateSiteBuilder::CheckKeyMatchesCertificate")
    bool matches = false;
    try
    {
        // Signed and checked as the clients check it, before anything is written.
        const std::wstring probe = CKUpdateSigner::SignXml(L"<site><programs/></site>", key);
        matches = CKXMLRSig::VerifyXML(probe, CKUpdateSigner::ReadBytes(certificateFile));
    }
    catch (const CKException& e)
    {
        throw KSITE_REFUSE(L"The key \"" + keyFile + L"\" or the certificate \"" + certificateFile +
                           L"\" cannot be used: " + e.GetDescription());
    }
    if (!matches)
        throw KSITE_REFUSE(L"The key \"" + keyFile + L"\" does not match the certificate \"" +
                           certificateFile +
                           L"\": clients that carry this certificate would refuse the site.");
    KMETHOD_END
}

void CKUpdateSiteBuilder::CopyPackage(const std::wstring& source, const std::wstring& target)
{
    KMETHOD_BEGIN(L"CKUpdateSiteBuilder::CopyPackage")
    if (_wcsicmp(FullPath(source).c_str(), FullPath(target).c_str()) == 0)
        return; // the packages folder is the site itself
    CKFileUtilities::BuildDirectory(CKFileUtilities::GetPathFromFilename(target));
    // Under a temporary name first: a server already serving the folder never hands out half a file.
    const std::wstring temporary = target + L".new";
    if (!CopyFileW(source.c_str(), temporary.c_str(), FALSE))
        throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", source).AddInfo(L"Target", temporary);
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
    {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        throw K_WIN32_ERROR_CODE(error, KE_FILE_OPEN).AddInfo(L"File", target);
    }
    KMETHOD_END
}

void CKUpdateSiteBuilder::WriteConfig(const std::wstring& path, const std::wstring& text)
{
    KMETHOD_BEGIN(L"CKUpdateSiteBuilder::WriteConfig")
    const std::wstring temporary = path + L".new";
    CKUpdateSigner::WriteUtf8File(temporary, text);
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
    {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        throw K_WIN32_ERROR_CODE(error, KE_FILE_OPEN).AddInfo(L"File", path);
    }
    KMETHOD_END
}

CKUpdateSiteBuilder::Result CKUpdateSiteBuilder::Build(const Options& options)
{
    KMETHOD_BEGIN(L"CKUpdateSiteBuilder::Build")
    // Everything that can be refused is refused before the first file is written.
    XmlNode root;
    XmlParseSettings settings = XmlParseSettings::Trimmed();
    root.Load(CKUpdateSigner::ReadTextFile(options.templateFile), settings);
    if (settings.errorOccurred)
        throw KSITE_REFUSE(L"The template \"" + options.templateFile + L"\" is not well-formed: " +
                           settings.errorMessage);
    std::vector<XmlNode*> signedElements;
    SelectNodes(&root, L"programs", signedElements);
    if (signedElements.size() != 1)
        throw KSITE_REFUSE(L"The template \"" + options.templateFile +
                           (signedElements.empty() ? L"\" has no programs element."
                                                   : L"\" has more than one programs element; only the first "
                                                     L"would be signed."));
    if (options.configName.empty() || options.configName.find_first_of(L"/\\:") != std::wstring::npos)
        throw KSITE_REFUSE(L"The configuration's name \"" + options.configName + L"\" is not a file name.");

    struct KeyBytes
    {
        KBytes bytes;
        ~KeyBytes() { SecureZeroMemory(bytes.data(), bytes.size()); }
    } key{CKUpdateSigner::ReadBytes(options.keyFile)};
    CheckKeyMatchesCertificate(key.bytes, options.keyFile, options.certificateFile);
    const uint64_t serial = NextSerial(options);

    const std::wstring downloads = DownloadsFolder(root, options.baseUrl);
    std::vector<SiteFile> files;
    std::map<std::wstring, size_t> byName; // lower-case relative path → index
    auto add = [&](const std::wstring& path, XmlNode* package, const std::wstring& programId) {
        const std::wstring relative = SiteRelativePath(path, downloads, options.baseUrl);
        if (CKStringHelper::EqualsNoCase(relative, options.configName))
            throw KSITE_REFUSE(L"Program \"" + programId + L"\" names the configuration itself (\"" + path +
                               L"\").");
        std::wstring lower = relative;
        CharLowerBuffW(&lower[0], DWORD(lower.size()));
        auto found = byName.find(lower);
        if (found == byName.end())
        {
            const std::wstring source = LocalPath(options.packagesFolder, relative);
            if (!CKFileUtilities::FileExists(source) || CKFileUtilities::IsDirectory(source))
                throw KSITE_REFUSE(L"Program \"" + programId + L"\" names \"" + path +
                                   L"\", but the packages folder \"" + options.packagesFolder +
                                   L"\" has no file \"" + CKFileUtilities::SetPathSeparator(relative, L'\\') +
                                   L"\".");
            found = byName.emplace(lower, files.size()).first;
            files.push_back(SiteFile{relative, source, {}});
        }
        else if (files[found->second].relative != relative)
            throw KSITE_REFUSE(L"The template names \"" + files[found->second].relative + L"\" and \"" +
                               relative +
                               L"\", which a web server may take for two files and Windows for one.");
        if (package)
            files[found->second].packages.push_back(package);
    };
    std::vector<XmlNode*> programs;
    SelectNodes(&root, L"programs/program", programs);
    for (XmlNode* program : programs)
    {
        const std::wstring id = program->GetAttributeValue(L"id").value_or(std::wstring());
        std::vector<XmlNode*> packages, pictures;
        SelectNodes(program, L"setup-prog", packages);
        for (XmlNode* package : packages)
        {
            const std::wstring path = package->GetAttributeValue(L"path").value_or(std::wstring());
            if (path.empty())
                throw KSITE_REFUSE(L"Program \"" + id + L"\" has a setup-prog without a path.");
            add(path, package, id);
        }
        SelectNodes(program, L"resources/resourceImage", pictures);
        for (XmlNode* picture : pictures)
        {
            const std::wstring path = picture->GetAttributeValue(L"path").value_or(std::wstring());
            if (!path.empty())
                add(path, nullptr, id);
        }
    }

    // Packages first, then their sizes and checksums from the copies that will be served, and the
    // configuration last, so that it never names a file that is not there yet.
    Result result;
    result.serial = serial;
    result.configPath = CKFileUtilities::ConcatPathname(options.outputFolder, options.configName);
    CKFileUtilities::BuildDirectory(options.outputFolder);
    for (const SiteFile& file : files)
    {
        const std::wstring target = LocalPath(options.outputFolder, file.relative);
        CopyPackage(file.source, target);
        if (!file.packages.empty())
        {
            const std::wstring size = std::to_wstring(CKFileUtilities::GetFileSize(target));
            const std::wstring sha1 = Sha1Hex(target);
            for (XmlNode* package : file.packages)
            {
                SetAttribute(*package, L"filesize", size);
                SetAttribute(*package, L"sha1checksum", sha1);
            }
        }
        result.files.push_back(file.relative);
    }
    const std::wstring signedXml = CKUpdateSigner::SignXml(root.GetXml(), key.bytes, std::to_wstring(serial));
    WriteConfig(result.configPath, signedXml);
    return result;
    KMETHOD_END
}
