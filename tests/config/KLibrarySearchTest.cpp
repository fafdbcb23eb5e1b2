/*
 * Checks that msi.dll comes from the Windows system folder although a file of the same name lies
 * beside the test executable. The configuration and installer queries run first, then a plain load
 * by name after the search has been restricted. That order matters, because a restriction already
 * in force would hide how the earlier calls find the library.
 */
#include "KInstallConfig.h"
#include "KMSIHelper.h"
#include "KSystem.h"
#include "KTestSupport.h"
#include <gtest/gtest.h>

namespace
{
std::wstring Folder(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring ModulePath(HMODULE module)
{
    wchar_t path[MAX_PATH + 1] = {};
    GetModuleFileNameW(module, path, MAX_PATH + 1);
    return path;
}

std::wstring SystemFolder()
{
    wchar_t folder[MAX_PATH + 1] = {};
    GetSystemDirectoryW(folder, MAX_PATH + 1);
    return folder;
}

bool Loaded(const std::wstring& path)
{
    // GetModuleHandleW looks among the modules already loaded, so asking does not itself load the
    // decoy.
    return GetModuleHandleW(path.c_str()) != nullptr;
}
} // namespace

TEST(KLibrarySearch, APlantedInstallerLibraryIsNeverLoaded)
{
    const std::wstring decoy = Folder(ModulePath(nullptr)) + L"\\msi.dll";
    // Without the file in place the later checks would prove nothing, so the test stops here.
    ASSERT_NE(GetFileAttributesW(decoy.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the decoy is not beside the test";

    // The configuration and the installer queries load the platform's library by its full path.
    CKInstallConfig config;
    HMODULE msi = config.GetInstallerLibrary();
    ASSERT_NE(msi, nullptr);
    EXPECT_EQ(msi, GetModuleHandleW(L"msi.dll"));
    EXPECT_EQ(_wcsicmp(Folder(ModulePath(msi)).c_str(), SystemFolder().c_str()), 0) << ModulePath(msi);
    CKMSIHelper::GetProductInfo(L"{00000000-0000-0000-0000-000000000000}", L"VersionString");
    EXPECT_FALSE(Loaded(decoy));

    // After the program's first step, a plain load by name finds only the system's library.
    CKSystem::RestrictLibrarySearch();
    HMODULE byName = LoadLibraryW(L"msi.dll");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(_wcsicmp(Folder(ModulePath(byName)).c_str(), SystemFolder().c_str()), 0) << ModulePath(byName);
    FreeLibrary(byName);
    EXPECT_FALSE(Loaded(decoy));

    HMODULE missing = CKSystem::LoadSystemLibrary(L"no-such-library-here.dll");
    EXPECT_EQ(missing, nullptr);
}
