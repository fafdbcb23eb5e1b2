#pragma once
// The real update settings of the prefix, borrowed by one test at a time.
#include <string>
#include <windows.h>

namespace ktest
{
// Serialises the tests (of every suite) that touch the real update settings: the user key
// "HKCU\Software\Valdor\Cirrus Update Manager", the value "knownMCs" under
// "HKLM\Software\Valdor\Update Manager", and the folders "%APPDATA%\Valdor\Cirrus Update Manager"
// and "%TEMP%\Valdor Cirrus Update Manager". On construction whatever exists is moved aside, so
// the test starts with none of them; on destruction the test's leftovers are removed and the
// originals put back.
class UpdateSettingsGuard
{
public:
    UpdateSettingsGuard();
    ~UpdateSettingsGuard();
    UpdateSettingsGuard(const UpdateSettingsGuard&) = delete;
    UpdateSettingsGuard& operator=(const UpdateSettingsGuard&) = delete;

    static std::wstring AppDataFolder();
    static std::wstring TempFolder();

private:
    HANDLE m_mutex = nullptr;
    std::wstring m_suffix;
    bool m_hadUserKey = false;
    bool m_hadKnownMCs = false;
    DWORD m_knownMCsType = REG_SZ;
    std::string m_knownMCs;
    bool m_hadAppData = false;
    bool m_hadTemp = false;
};

// Borrows the values "UpdateURL" and "UpdateSerial" (the highest update serial accepted) under
// "HKLM\Software\Valdor\Update Manager" under the same lock as UpdateSettingsGuard: the test starts
// without them and the originals are put back afterwards.
class UpdateURLGuard
{
public:
    UpdateURLGuard();
    ~UpdateURLGuard();
    UpdateURLGuard(const UpdateURLGuard&) = delete;
    UpdateURLGuard& operator=(const UpdateURLGuard&) = delete;

    // Sets the value (REG_SZ) for the rest of the test, in the 32-bit view as the peers write it.
    void Set(const std::wstring& url);

private:
    HANDLE m_mutex = nullptr;
    bool m_had = false;
    DWORD m_type = REG_SZ;
    std::string m_value;
    bool m_hadSerial = false;
    DWORD m_serialType = REG_SZ;
    std::string m_serial;
};
} // namespace ktest
