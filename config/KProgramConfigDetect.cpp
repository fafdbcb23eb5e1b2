// Installed-version detection. Nothing is cached: a setup that has just finished is seen at once.
#include "KFileUtilities.h"
#include "KLog.h"
#include "KMSIHelper.h"
#include "KMethodGuard.h"
#include "KProgramConfig.h"
#include "KRegistry.h"
#include "KStringHelper.h"
#include "KVersionHelper.h"
#include "KXmlPath.h"

namespace
{
// A null node gives empty text, so a program without a "version-info" element skips the registry
// and file checks below and goes straight to the related products.
std::wstring Attribute(const XmlNode* node, const wchar_t* name)
{
    return node ? node->GetAttributeValue(name).value_or(std::wstring()) : std::wstring();
}
} // namespace

// Tries three sources in turn and returns the first version found; an empty string means that none
// gave one. A registry value or version resource that cannot be read is logged and counts as not
// found, so the next source still gets its chance.
std::wstring CKProgramConfig::GetInstalledVersionNumber() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetInstalledVersionNumber")
    const XmlNode* info = SelectNode(m_element.get(), L"version-info");
    // The 64-bit registry view applies only where an x64 package can be used and the element does
    // not set "wow64-32bit-only" to "true". A missing attribute therefore leaves the 64-bit view
    // on.
    const bool use64bitView =
        IsX64PackageAvailable() && _wcsicmp(Attribute(info, L"wow64-32bit-only").c_str(), L"true") != 0;

    // A registry value that holds the version itself.
    const std::wstring versionReg = Attribute(info, L"version-check-reg");
    if (!versionReg.empty())
    {
        std::wstring version;
        try
        {
            version = CKRegistry::GetStringValue(CKFileUtilities::GetPathFromFilename(versionReg),
                                                 CKFileUtilities::GetFilenameFromPath(versionReg),
                                                 std::wstring(), use64bitView);
        }
        catch (const CKException&)
        {
            Log(KLOG_WARNING, L"Registry path not readable: %s\n", versionReg.c_str());
        }
        if (!version.empty())
            return version;
    }

    // A file whose version resource is the installed version.
    std::wstring filePath;
    const std::wstring fileReg = Attribute(info, L"version-check-file");
    if (!fileReg.empty())
        filePath = GetRegistryValueWithJavaPathConv(fileReg, use64bitView);
    const std::wstring fileName = Attribute(info, L"filename");
    // "filename" is a fallback, used only when "version-check-file" gave no path.
    if (filePath.empty() && !fileName.empty())
    {
        // With "ver-check-reg-dir" the file name is joined to the folder from the registry;
        // without it the name is itself the path and may hold environment variables. If the
        // registry gives no folder, the bare name is not tried.
        const std::wstring dirReg = Attribute(info, L"ver-check-reg-dir");
        if (!dirReg.empty())
        {
            std::wstring folder = GetRegistryValueWithJavaPathConv(dirReg, use64bitView);
            // The value may name a file in the folder rather than the folder.
            if (!folder.empty() && !CKFileUtilities::IsDirectory(folder))
                folder = CKFileUtilities::GetPathFromFilename(folder);
            if (!folder.empty())
                filePath = CKFileUtilities::ConcatPathname(folder, fileName);
        }
        else
            filePath = CKStringHelper::ExpandEnvironmentStringsAs32Bit(fileName);
    }
    // A file that no longer exists is not an error: the search moves on to the related products.
    if (!filePath.empty() && CKFileUtilities::FileExists(filePath))
    {
        std::wstring version;
        try
        {
            version = CKVersionHelper::GetFileVersion(filePath);
        }
        catch (const CKException& e)
        {
            Log(KLOG_WARNING, L"No version of %s: %s\n", filePath.c_str(), e.GetDescription().c_str());
        }
        if (!version.empty())
            return version;
    }

    // The highest version among the installer's related products.
    std::wstring highest;
    // Products reporting 2.1 and 2.3 give 2.3, whatever their order. With no product the result
    // stays empty.
    for (const std::wstring& code : GetInstalledProductCodes())
    {
        const std::wstring version = CKMSIHelper::GetProductInfo(code, L"VersionString");
        if (CKVersionHelper::Compare(version, highest) > 0)
            highest = version;
    }
    return highest;
    KMETHOD_END
}

// Without an upgrade code there is nothing to relate products by, so the list is empty and the
// installer is not asked.
std::vector<std::wstring> CKProgramConfig::GetInstalledProductCodes() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetInstalledProductCodes")
    const std::wstring upgradeCode = GetSetupUpgradeCode();
    if (upgradeCode.empty())
        return std::vector<std::wstring>();
    return CKMSIHelper::GetRelatedProducts(upgradeCode);
    KMETHOD_END
}

bool CKProgramConfig::IsAnyVerInstalled() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsAnyVerInstalled")
    return !GetInstalledVersionNumber().empty();
    KMETHOD_END
}

bool CKProgramConfig::IsOlderInstalled() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsOlderInstalled")
    const std::wstring installed = GetInstalledVersionNumber();
    const std::wstring setup = GetSetupVersionNumber();
    return !installed.empty() && !setup.empty() && CKVersionHelper::Compare(installed, setup) < 0;
    KMETHOD_END
}

bool CKProgramConfig::IsNewerInstalled() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsNewerInstalled")
    const std::wstring installed = GetInstalledVersionNumber();
    const std::wstring setup = GetSetupVersionNumber();
    return !installed.empty() && !setup.empty() && CKVersionHelper::Compare(setup, installed) < 0;
    KMETHOD_END
}

// Not the opposite of IsOlderInstalled: when either version is unknown, both return false. Equal
// versions count here, but not in IsNewerInstalled.
bool CKProgramConfig::IsSameOrNewerInstalled() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsSameOrNewerInstalled")
    const std::wstring installed = GetInstalledVersionNumber();
    const std::wstring setup = GetSetupVersionNumber();
    return !installed.empty() && !setup.empty() && CKVersionHelper::Compare(setup, installed) <= 0;
    KMETHOD_END
}
