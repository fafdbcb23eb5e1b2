#pragma once
#include <string>
#include <vector>

// Queries of the Windows Installer through "msi.dll", loaded for each call so that a system
// without the installer library simply finds nothing, and the command lines of "msiexec.exe".
class CKMSIHelper
{
public:
    // A property of an installed product (the system asks only for "VersionString"); empty when
    // the product, the property or the library is missing.
    static std::wstring GetProductInfo(const std::wstring& productCode, const std::wstring& property);
    // The key path of an installed component when it is installed locally or absent; else empty.
    static std::wstring GetComponentPath(const std::wstring& componentCode);
    // The product codes related to an upgrade code, in the installer's order.
    static std::vector<std::wstring> GetRelatedProducts(const std::wstring& upgradeCode);

    // "msiexec.exe" in the system folder.
    static std::wstring GetMsiExecPath();
    // /i "package" arguments
    static std::wstring GetInstallParameters(const std::wstring& packagePath, const std::wstring& arguments);
    // /x {product} /qn REBOOT=ReallySuppress (silent) or /x {product} /qb
    static std::wstring GetUninstallParameters(const std::wstring& productCode, bool silent);
    // Starts msiexec with the parameters, waits for it and returns its exit code.
    static unsigned long RunMsiExec(const std::wstring& parameters);
};
