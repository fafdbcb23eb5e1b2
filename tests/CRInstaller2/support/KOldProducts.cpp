/*
 * Pairs each old test package with a program id given by the test, then installs the packages and
 * holds the resulting InstalledMsi objects for as long as the OldProducts object lives. products
 * and programs are filled together, so an index means the same package in both.
 */
#include "KOldProducts.h"

namespace ktest
{
OldProducts::OldProducts(const TempDir& installs, const std::vector<std::wstring>& ids) : m_installs(installs)
{
    const Product packages[] = {
        {L"", L"WizOld1.msi", L"{6EA04C83-9F5D-4B17-84E3-8D2A0F6B5C41}",
         L"{7FB15D94-A06E-4C28-95F4-9E3B1A7C6D51}", L"2.0"},
        {L"", L"WizOld2.msi", L"{80C26EA5-B17F-4D39-A605-AF4C2B8D7E61}",
         L"{91D37FB6-C28A-4E4A-B716-B05D3C9E8F71}", L"3.0"},
        {L"", L"WizOld3.msi", L"{A2E480C7-D39B-4F5B-C827-C16E4DAF9081}",
         L"{B3F591D8-E4AC-4A6C-D938-D27F5EB0A191}", L"1.0"},
    };
    for (size_t i = 0; i < std::size(packages) && i < ids.size(); ++i)
    {
        Product p = packages[i];
        p.id = ids[i];
        products.push_back(p);
        Prog program{p.id, L"", L"path=\"unused.msi\" type=\"msi\""};
        program.versionAttrs = L"upgrade-code=\"" + std::wstring(p.upgrade) + L"\"";
        program.version = p.version;
        programs.push_back(program);
    }
}

std::wstring OldProducts::Install()
{
    for (const Product& p : products)
    {
        // Stored before its exit code is checked, so a package that failed is kept in m_installed
        // too; the ones after it are not tried.
        m_installed.push_back(
            std::make_unique<InstalledMsi>(WizardPackage(p.file), p.code, m_installs / p.id));
        if (const unsigned long code = m_installed.back()->InstallExitCode())
            return std::wstring(p.file) + L": msiexec exit " + std::to_wstring(code);
    }
    return L"";
}
} // namespace ktest
