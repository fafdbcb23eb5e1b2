/*
 * Runs the installer queries against packages that msiexec really installs and removes, and checks
 * the command lines built for it. The query tests first establish what is found for a code,
 * install a package, compare the answers with its known contents, then remove it and expect empty
 * results again. The product, upgrade and component codes must therefore match those inside the
 * packages. The tests change the machine's installer database, so a product left behind by one run
 * would upset the next.
 */
#include "KException.h"
#include "KFormat.h"
#include "KMSIHelper.h"
#include "KTestMsi.h"
#include "KTestSupport.h"
#include "KVersionHelper.h"
#include "KTestFixtures.h"
#include <algorithm>
#include <gtest/gtest.h>

namespace
{
// The codes of the packages built in CMakeLists.txt.
const wchar_t kRelatedUpgrade[] = L"{41D871A5-1C94-4F16-BAEB-E572C667F250}";
const wchar_t kRelated301[] = L"{E6DAE2C9-78E4-4A7E-9CB7-A85BA5404346}";
const wchar_t kRelated31[] = L"{EDFE6804-E1EC-4B97-B892-8A0A70BE081F}";
const wchar_t kInfoProduct[] = L"{D1F582CD-F866-4126-B4D9-C96CE1DD64BC}";
const wchar_t kInfoUpgrade[] = L"{197E6DD2-4792-4CE3-B46B-0F60C906605C}";
const wchar_t kComponentProduct[] = L"{F7CFCEFA-2916-4320-88CE-F34A45C2B949}";
const wchar_t kKeyFileComponent[] = L"{5905B68C-823C-47F6-B7D1-3B3AD2FB6735}";
const wchar_t kUnknownCode[] = L"{00000000-1111-2222-3333-444444444444}";

// Windows paths ignore case, and the installer or the system may report a folder in another case
// than the one the test used.
bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}
} // namespace

TEST(CKMSIHelper, ProductInfoOfInstalledProduct)
{
    ktest::TempDir dir;
    // An empty answer before the installation shows that no earlier run left the product behind,
    // so the values read below come from this package.
    EXPECT_EQ(CKMSIHelper::GetProductInfo(kInfoProduct, L"VersionString"), L"");
    {
        ktest::InstalledMsi product(ktest::Package(L"config", L"Info.msi"), kInfoProduct, dir.Path());
        ASSERT_EQ(product.InstallExitCode(), 0u);
        // The version comes back as the text stored in the package, including the fourth field,
        // which Windows Installer leaves out of its own version comparisons.
        EXPECT_EQ(CKMSIHelper::GetProductInfo(kInfoProduct, L"VersionString"), L"2.5.0.7");
        EXPECT_EQ(CKMSIHelper::GetProductInfo(kInfoProduct, L"ProductName"), L"KTest Info");
        // A property the installer does not know yields the same empty string as a product that is
        // not installed, so callers cannot tell the two apart.
        EXPECT_EQ(CKMSIHelper::GetProductInfo(kInfoProduct, L"NoSuchProperty"), L"");
        EXPECT_EQ(CKMSIHelper::GetRelatedProducts(kInfoUpgrade), std::vector<std::wstring>{kInfoProduct});
        // Removing explicitly exposes the exit code, and it has to happen before the queries after
        // the block.
        EXPECT_EQ(product.Remove(), 0u);
    }
    EXPECT_EQ(CKMSIHelper::GetProductInfo(kInfoProduct, L"VersionString"), L"");
    EXPECT_EQ(CKMSIHelper::GetRelatedProducts(kInfoUpgrade), std::vector<std::wstring>{});
}

TEST(CKMSIHelper, RelatedProductsOfSharedUpgradeCode)
{
    ktest::TempDir dir;
    // Each product gets a folder of its own, so removing one cannot take files of the other with
    // it.
    ktest::InstalledMsi older(ktest::Package(L"config", L"Related301.msi"), kRelated301, dir / L"301");
    ASSERT_EQ(older.InstallExitCode(), 0u);
    ktest::InstalledMsi newer(ktest::Package(L"config", L"Related31.msi"), kRelated31, dir / L"31");
    ASSERT_EQ(newer.InstallExitCode(), 0u);

    std::vector<std::wstring> related = CKMSIHelper::GetRelatedProducts(kRelatedUpgrade);
    // The order of enumeration is not part of the expectation. After sorting, the code starting
    // with {E6 comes before the one starting with {ED, which gives the order expected below.
    std::sort(related.begin(), related.end());
    EXPECT_EQ(related, (std::vector<std::wstring>{kRelated301, kRelated31}));

    // What installed-version detection builds on: the highest version of the related products.
    std::wstring highest;
    // The search starts from an empty string, so Compare has to rank a real version above an empty
    // one, or nothing would ever be picked.
    for (const std::wstring& code : related)
    {
        const std::wstring version = CKMSIHelper::GetProductInfo(code, L"VersionString");
        if (CKVersionHelper::Compare(version, highest) > 0)
            highest = version;
    }
    EXPECT_EQ(highest, L"3.1");

    // Wine forgets the upgrade code of every product sharing it once one is removed, so only the
    // state after removing both is checked.
    EXPECT_EQ(newer.Remove(), 0u);
    EXPECT_EQ(older.Remove(), 0u);
    EXPECT_EQ(CKMSIHelper::GetRelatedProducts(kRelatedUpgrade), std::vector<std::wstring>{});
}

TEST(CKMSIHelper, ComponentPathIsInstalledKeyFile)
{
    ktest::TempDir dir;
    // The blank in the folder name, like the one in the file name below, shows that paths survive
    // the command line and the lookup uncut.
    const std::wstring installDir = dir / L"Install Dir";
    EXPECT_EQ(CKMSIHelper::GetComponentPath(kKeyFileComponent), L"");
    {
        ktest::InstalledMsi product(ktest::Package(L"config", L"Component.msi"), kComponentProduct,
                                    installDir);
        ASSERT_EQ(product.InstallExitCode(), 0u);
        const std::wstring path = CKMSIHelper::GetComponentPath(kKeyFileComponent);
        EXPECT_TRUE(SamePath(path, installDir + L"\\bin\\app one.txt")) << KWideToUtf8(path);
        EXPECT_EQ(ktest::ReadBytes(path), "key file");

        // The package's registry value lands in the 64-bit view.
        KRegKey key;
        // KEY_WOW64_64KEY names the view outright, so the result does not depend on whether the
        // test itself is a 32-bit or 64-bit program.
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\KTestMsi\\Component", 0,
                                KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()),
                  ERROR_SUCCESS);
        wchar_t value[64] = {};
        // The size is in bytes and holds back one character of the zeroed buffer, so the text
        // stays terminated even if the stored data has no terminator.
        DWORD size = sizeof(value) - sizeof(wchar_t);
        EXPECT_EQ(
            RegQueryValueExW(key.get(), L"Version", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
            ERROR_SUCCESS);
        EXPECT_STREQ(value, L"1.0");
        EXPECT_EQ(product.Remove(), 0u);
    }
    EXPECT_EQ(CKMSIHelper::GetComponentPath(kKeyFileComponent), L"");
}

TEST(CKMSIHelper, NothingFoundForUnknownCodes)
{
    // This code is well formed but belongs to nothing, unlike the malformed ones further down.
    // Both kinds must end in empty results.
    EXPECT_EQ(CKMSIHelper::GetProductInfo(kUnknownCode, L"VersionString"), L"");
    EXPECT_EQ(CKMSIHelper::GetComponentPath(kUnknownCode), L"");
    EXPECT_EQ(CKMSIHelper::GetRelatedProducts(kUnknownCode), std::vector<std::wstring>{});
    // Malformed codes are the installer's to refuse, not a crash or an error.
    EXPECT_EQ(CKMSIHelper::GetProductInfo(L"not a code", L"VersionString"), L"");
    EXPECT_EQ(CKMSIHelper::GetComponentPath(L""), L"");
    EXPECT_EQ(CKMSIHelper::GetRelatedProducts(L"{short}"), std::vector<std::wstring>{});
}

TEST(CKMSIHelper, MsiExecCommandLines)
{
    EXPECT_EQ(CKMSIHelper::GetInstallParameters(L"D:\\Setup Files\\App.msi", L"/qn"),
              L"/i \"D:\\Setup Files\\App.msi\" /qn");
    // Empty arguments still leave the separating blank.
    EXPECT_EQ(CKMSIHelper::GetInstallParameters(L"C:\\a.msi", L""), L"/i \"C:\\a.msi\" ");
    // True asks for a run without any interface and suppresses the restart, while false shows the
    // basic interface and leaves restarts to the installer.
    EXPECT_EQ(CKMSIHelper::GetUninstallParameters(kInfoProduct, true),
              std::wstring(L"/x ") + kInfoProduct + L" /qn REBOOT=ReallySuppress");
    EXPECT_EQ(CKMSIHelper::GetUninstallParameters(kInfoProduct, false),
              std::wstring(L"/x ") + kInfoProduct + L" /qb");

    const std::wstring exe = CKMSIHelper::GetMsiExecPath();
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_TRUE(SamePath(exe, std::wstring(system) + L"\\msiexec.exe")) << KWideToUtf8(exe);
    EXPECT_NE(GetFileAttributesW(exe.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(CKMSIHelper, MsiExecReportsInstallerExitCodes)
{
    ktest::TempDir dir;
    // Removing a product that is not installed.
    EXPECT_EQ(ktest::MsiExec(CKMSIHelper::GetUninstallParameters(kUnknownCode, true)), 1605u);
    // A package that is no package (Wine: 1627, Windows: 1620).
    ktest::WriteBytes(dir / L"broken.msi", "not a package");
    const unsigned long broken =
        ktest::MsiExec(CKMSIHelper::GetInstallParameters(dir / L"broken.msi", L"/qn"));
    // 1620 is ERROR_INSTALL_PACKAGE_INVALID and 1627 is ERROR_FUNCTION_FAILED.
    EXPECT_TRUE(broken == 1620u || broken == 1627u) << broken;
    // A package path with blanks reaches msiexec whole: a missing one fails as missing (Wine: 2).
    const unsigned long missing =
        ktest::MsiExec(CKMSIHelper::GetInstallParameters(dir / L"no such package.msi", L"/qn"));
    // 2 is ERROR_FILE_NOT_FOUND and 1619 is ERROR_INSTALL_PACKAGE_OPEN_FAILED.
    EXPECT_TRUE(missing == 2u || missing == 1619u) << missing;
}
