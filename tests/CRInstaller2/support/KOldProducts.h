#pragma once
// The wizard's three old test products (WizOld1-3) for removals: installed into installs\id, and the
// programs of a medium that find them by their upgrade codes.
#include "KTestMsi.h"
#include "KTestSupport.h"
#include "KWizardMedia.h"
#include <memory>
#include <string>
#include <vector>

namespace ktest
{
class OldProducts
{
public:
    struct Product
    {
        std::wstring id;
        const wchar_t *file, *code, *upgrade, *version;
    };

    // ids name the three programs, in the packages' order.
    OldProducts(const TempDir& installs, const std::vector<std::wstring>& ids);
    // Installs them one after the other; what failed, or empty when all three are installed.
    std::wstring Install();

    std::vector<Product> products;
    std::vector<Prog> programs;

private:
    const TempDir& m_installs;
    std::vector<std::unique_ptr<InstalledMsi>> m_installed;
};
} // namespace ktest
