/*
 * Builds an update site from a template: checks the inputs, publishes the packages, then signs the
 * configuration and puts it in place. Build drives it all: the template must hold one programs
 * element, the configuration's name must be plain and the key must match the certificate, and only
 * then does NextSerial use that certificate to judge the previous configuration. A refusal on the
 * way ends the build, while remarks that need not stop it collect in the Result. ReadSerial and
 * CheckConfigName can also be called on their own.
 */
#include "KUpdateSiteBuilder.h"
#include "KErrorCodes.h"
#include "KException.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KMethodGuard.h"
#include "KSiteFiles.h"
#include "KSitePaths.h"
#include "KSitePublisher.h"
#include "KSiteRefusal.h"
#include "KUpdateSerial.h"
#include "KUpdateSigner.h"
#include "KXMLRSig.h"
#include "KXmlPath.h"
#include <windows.h>

namespace
{
// A CKException counts as not verified, so a previous configuration that the check cannot handle
// does not by itself stop a build that is given its serial.
bool Verifies(const std::wstring& text, const KBytes& certificate)
{
    try
    {
        return CKXMLRSig::VerifyXML(text, certificate);
    }
    catch (const CKException&)
    {
        return false;
    }
}
} // namespace

// A missing attribute gives 0, the value number starts with; an attribute that is not a number, a
// text that does not parse or one without a programs element is refused. configFile only names the
// source in the messages.
uint64_t CKUpdateSiteBuilder::ReadSerial(const std::wstring& text, const std::wstring& configFile)
{
    KMETHOD_BEGIN(L"CKUpdateSiteBuilder::ReadSerial")
    XmlNode root;
    XmlParseSettings settings = XmlParseSettings::Trimmed();
    root.Load(text, settings);
    const XmlNode* programs = settings.errorOccurred ? nullptr : SelectNode(&root, L"programs");
    if (!programs)
        throw KSITE_REFUSE(L"The previous configuration \"" + configFile +
                           L"\" is not an update configuration; its serial cannot be read (give --serial).");
    const std::optional<std::wstring> serial = programs->GetAttributeValue(CKUpdateSerial::AttributeName);
    uint64_t number = 0;
    if (serial && !CKUpdateSerial::Parse(*serial, number))
        throw KSITE_REFUSE(L"The previous configuration \"" + configFile + L"\" has the serial \"" + *serial +
                           L"\", which is not a number (give --serial).");
    return number;
    KMETHOD_END
}

uint64_t CKUpdateSiteBuilder::ReadSerial(const std::wstring& configFile)
{
    return ReadSerial(CKUpdateSigner::ReadTextFile(configFile), configFile);
}

// The colon is barred along with the separators because on Windows it introduces a drive or a
// named stream; the name is joined to the output folder and must not lead elsewhere.
void CKUpdateSiteBuilder::CheckConfigName(const std::wstring& name)
{
    KMETHOD_BEGIN(L"CKUpdateSiteBuilder::CheckConfigName")
    if (name.empty() || name.find_first_of(L"/\\:") != std::wstring::npos)
        throw KSITE_REFUSE(L"The configuration's name \"" + name + L"\" is not a file name.");
    if (CKSitePaths::IsDeviceName(name))
        throw KSITE_REFUSE(L"The configuration's name \"" + name + L"\" is a Windows device name.");
    KMETHOD_END
}

// With a verified previous serial of 41, no --serial gives 42, --serial 50 gives 50 and --serial
// 41 is refused. When the previous configuration is absent or does not verify, a given serial is
// the only way on. Only the note goes into result here; the caller stores the returned serial.
uint64_t CKUpdateSiteBuilder::NextSerial(const Options& options, const KBytes& certificate, Result& result)
{
    KMETHOD_BEGIN(L"CKUpdateSiteBuilder::NextSerial")
    std::wstring previousFile = options.previousConfig;
    // Only a previous file the operator named must exist; the default, the configuration in the
    // output folder, is absent when a site is first built there.
    if (previousFile.empty())
        previousFile = CKFileUtilities::ConcatPathname(options.outputFolder, options.configName);
    else if (!CKFileUtilities::FileExists(previousFile))
        throw KSITE_REFUSE(L"The previous configuration \"" + previousFile + L"\" does not exist.");
    const bool exists = CKFileUtilities::FileExists(previousFile);
    const std::wstring previousText = exists ? CKUpdateSigner::ReadTextFile(previousFile) : std::wstring();
    // Only a serial the operator's certificate vouches for is carried on: anybody who could write to
    // the site could have planted any other.
    const bool verified = exists && Verifies(previousText, certificate);
    // The serial of an unverified file is not read at all; the 0 is a filler, and the branches
    // below test verified before they rely on it.
    const uint64_t previous = verified ? ReadSerial(previousText, previousFile) : 0;
    if (!options.serial.empty())
    {
        uint64_t serial = 0;
        if (!CKUpdateSerial::Parse(options.serial, serial))
            throw KSITE_REFUSE(L"The serial \"" + options.serial + L"\" is not a decimal number.");
        // Clients remember the highest serial they took and refuse anything lower.
        if (verified && serial <= previous)
            throw KSITE_REFUSE(L"The serial " + options.serial +
                               L" is not above the previous site's serial " + std::to_wstring(previous) +
                               L" (\"" + previousFile +
                               L"\"): only a higher serial lets the clients refuse the older site.");
        if (exists && !verified)
            result.notes.push_back(L"The previous configuration \"" + previousFile +
                                   L"\" does not verify against the certificate; the serial given was not "
                                   L"compared with its serial.");
        return serial;
    }
    if (!exists)
        throw KSITE_REFUSE(L"There is no previous configuration \"" + previousFile +
                           L"\" to carry the serial on from. Name the configuration the site serves with "
                           L"--previous, or start the serials with --serial N: clients that hold a higher "
                           L"serial than N refuse the site.");
    if (!verified)
        throw KSITE_REFUSE(L"The previous configuration \"" + previousFile +
                           L"\" does not verify against the certificate \"" + options.certificateFile +
                           L"\", so its serial cannot be trusted. Give --serial N above the serial the "
                           L"clients hold.");
    // The raised number goes through the same Parse as one read from a file, so that a serial it
    // does not accept is refused here instead of being published.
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
    // A small document without a serial takes the same signing and verifying path as a real one.
    // Errors from either call become a refusal that names both files.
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
    // A plain mismatch is reported outside the try, so that the catch cannot wrap it in the
    // message above.
    if (!matches)
        throw KSITE_REFUSE(L"The key \"" + keyFile + L"\" does not match the certificate \"" +
                           certificateFile +
                           L"\": clients that carry this certificate would refuse the site.");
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
    CheckConfigName(options.configName);

    // Wipes the key when Build ends, by return or by exception; the bytes have to last until
    // SignXml uses them near the end.
    struct KeyBytes
    {
        KBytes bytes;
        ~KeyBytes() { SecureZeroMemory(bytes.data(), bytes.size()); }
    } key{CKUpdateSigner::ReadBytes(options.keyFile)};
    CheckKeyMatchesCertificate(key.bytes, options.keyFile, options.certificateFile);
    Result result;
    result.serial = NextSerial(options, CKUpdateSigner::ReadBytes(options.certificateFile), result);
    CKSiteFiles files(root, options.baseUrl, options.configName);
    files.Plan(options.packagesFolder);

    // The files first, each under a path of its own content, so that a client holding the previous
    // configuration still finds what it names; the configuration last, flushed and renamed over the
    // old one, so that it never names a file that is not there yet. A failure on the way leaves the
    // served configuration and everything it names as they were.
    CKFileUtilities::BuildDirectory(options.outputFolder);
    result.files = files.Publish(options.outputFolder);
    // The text is taken from root only after Plan and Publish, so whatever they change in it gets
    // signed. SignXml parses it anew, drops a signature the template may hold and overwrites its
    // serial.
    const std::wstring signedXml =
        CKUpdateSigner::SignXml(root.GetXml(), key.bytes, std::to_wstring(result.serial));
    const std::string utf8 = KWideToUtf8(signedXml);
    // Unless previousConfig names another file, this is also where the next build looks for the
    // serial to carry on from.
    result.configPath = CKFileUtilities::ConcatPathname(options.outputFolder, options.configName);
    CKSitePublisher::ReplaceContent(result.configPath, KBytes(utf8.begin(), utf8.end()));
    return result;
    KMETHOD_END
}
