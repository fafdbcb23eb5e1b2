// The demo medium's EXE setup: "installs" the connectivity driver by recording itself in the
// registry and in a file under the target folder, so that an installation can be checked.
//   connectivity-driver.exe [/S] [/D=<folder>] [/uninstall]
#include <cstdio>
#include <string>
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    std::wstring folder = L"C:\\Program Files\\Valdor\\Connectivity Driver";
    bool uninstall = false;
    for (int i = 1; i < argc; ++i)
    {
        std::wstring a = argv[i];
        if (a.rfind(L"/D=", 0) == 0)
            folder = a.substr(3);
        else if (_wcsicmp(a.c_str(), L"/uninstall") == 0)
            uninstall = true;
    }
    HKEY key = nullptr;
    // Where the driver's 32-bit setup records itself, and where the installer looks for it.
    const wchar_t* path = L"Software\\Valdor\\Connectivity Driver";
    if (uninstall)
    {
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY, 0);
        return 0;
    }
    CreateDirectoryW(L"C:\\Program Files\\Valdor", nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring marker = folder + L"\\driver.inf";
    if (FILE* f = _wfopen(marker.c_str(), L"wb"))
    {
        fputs("[Version]\r\nSignature=\"$Windows NT$\"\r\nDriverVer=2.4.1\r\n", f);
        fclose(f);
    }
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return 1603;
    const wchar_t* version = L"2.4.1";
    RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   DWORD((wcslen(version) + 1) * sizeof(wchar_t)));
    RegSetValueExW(key, L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   DWORD((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return 0;
}
