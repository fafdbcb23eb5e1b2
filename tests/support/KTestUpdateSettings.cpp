/*
 * Moves the real update settings out of a test's way and puts them back afterwards. Both guards
 * take the same named mutex before touching anything and release it after the last original is
 * restored, so tests in different processes wait for each other. The user key is copied to a
 * backup key, machine values are held in memory, and folders are renamed beside their old place.
 * Each guard remembers what existed, so that the destructor does not create things that were never
 * there.
 */
#include "KTestUpdateSettings.h"
#include "KTestSupport.h"
#include <shlobj.h>
#include <vector>

namespace ktest
{
namespace
{
const wchar_t kUserKey[] = L"Software\\Valdor\\Cirrus Update Manager";
const wchar_t kManagerKey[] = L"Software\\Valdor\\Update Manager";
const wchar_t kKnownMCs[] = L"knownMCs";
const wchar_t kBackupKey[] = L"Software\\KTestBackup";
const wchar_t kUpdateURL[] = L"UpdateURL";
const wchar_t kUpdateSerial[] = L"UpdateSerial";
const wchar_t kLockName[] = L"KTestUpdateSettingsLock";

// The machine values live where the 32-bit peers (and the product) keep them: the 32-bit view.
bool GetMachineValue(const wchar_t* name, DWORD& type, std::string& data)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kManagerKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return false;
    DWORD bytes = 0;
    // Asks for type and size first, then reads into a buffer of that size. A missing key or value
    // gives false, which the guards take as "nothing to restore".
    bool ok = RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS;
    if (ok)
    {
        data.resize(bytes);
        ok = RegQueryValueExW(key, name, nullptr, &type, bytes ? reinterpret_cast<BYTE*>(&data[0]) : nullptr,
                              &bytes) == ERROR_SUCCESS;
        data.resize(bytes);
    }
    RegCloseKey(key);
    return ok;
}

void DeleteMachineValue(const wchar_t* name)
{
    HKEY key = nullptr;
    // A key that cannot be opened is passed over silently, which suits the usual case of nothing
    // to delete.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kManagerKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, name);
    RegCloseKey(key);
}

void SetMachineValue(const wchar_t* name, DWORD type, const void* data, DWORD bytes)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kManagerKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // The bytes are stored exactly as given, so for a string the caller's count has to include the
    // terminator.
    RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes);
    RegCloseKey(key);
}

HANDLE TakeLock()
{
    // Created without an owner; the wait below takes ownership. A mutex belongs to a thread, so a
    // guard must be destroyed on the thread that built it. The same thread may take it again, so
    // one test can hold both guards at once.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kLockName);
    // An owner that died leaves WAIT_ABANDONED: the lock is ours all the same.
    WaitForSingleObject(mutex, INFINITE);
    return mutex;
}
} // namespace

std::wstring UpdateSettingsGuard::AppDataFolder()
{
    wchar_t buf[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buf);
    return std::wstring(buf) + L"\\Valdor\\Cirrus Update Manager";
}

std::wstring UpdateSettingsGuard::TempFolder()
{
    wchar_t buf[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, buf);
    std::wstring dir = buf;
    if (!dir.empty() && dir.back() != L'\\')
        dir += L'\\';
    return dir + L"Valdor Cirrus Update Manager";
}

UpdateSettingsGuard::UpdateSettingsGuard()
{
    m_mutex = TakeLock();
    // The process id keeps the backup apart from those of other processes. As a suffix it leaves
    // the folder under the same parent, so the move is a plain rename.
    m_suffix = L".ktest-backup-" + std::to_wstring(GetCurrentProcessId());

    const std::wstring backup = std::wstring(kBackupKey) + L"\\" + std::to_wstring(GetCurrentProcessId());
    HKEY user = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUserKey, 0, KEY_READ, &user) == ERROR_SUCCESS)
    {
        HKEY saved = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, backup.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &saved,
                        nullptr);
        // The tree is copied before the original is deleted below; the handles are closed in
        // between.
        m_hadUserKey = RegCopyTreeW(user, nullptr, saved) == ERROR_SUCCESS;
        RegCloseKey(saved);
        RegCloseKey(user);
        RegDeleteTreeW(HKEY_CURRENT_USER, kUserKey);
    }

    if (GetMachineValue(kKnownMCs, m_knownMCsType, m_knownMCs))
    {
        m_hadKnownMCs = true;
        DeleteMachineValue(kKnownMCs);
    }

    // The move fails when the folder does not exist, so its result also tells whether there is
    // something to bring back.
    m_hadAppData = MoveFileW(AppDataFolder().c_str(), (AppDataFolder() + m_suffix).c_str()) != FALSE;
    m_hadTemp = MoveFileW(TempFolder().c_str(), (TempFolder() + m_suffix).c_str()) != FALSE;
}

UpdateSettingsGuard::~UpdateSettingsGuard()
{
    const std::wstring backup = std::wstring(kBackupKey) + L"\\" + std::to_wstring(GetCurrentProcessId());
    // The test's key goes first: RegCopyTreeW adds to what is there, and values the test had
    // created would survive beside the originals.
    RegDeleteTreeW(HKEY_CURRENT_USER, kUserKey);
    if (m_hadUserKey)
    {
        HKEY saved = nullptr;
        HKEY user = nullptr;
        RegOpenKeyExW(HKEY_CURRENT_USER, backup.c_str(), 0, KEY_READ, &saved);
        RegCreateKeyExW(HKEY_CURRENT_USER, kUserKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user, nullptr);
        RegCopyTreeW(saved, nullptr, user);
        RegCloseKey(user);
        RegCloseKey(saved);
    }
    // The backup may go only now, after it has been copied back.
    RegDeleteTreeW(HKEY_CURRENT_USER, backup.c_str());

    // Deleted even when no original was saved, so a value written by the test does not outlive it.
    DeleteMachineValue(kKnownMCs);
    if (m_hadKnownMCs)
        SetMachineValue(kKnownMCs, m_knownMCsType, m_knownMCs.data(), DWORD(m_knownMCs.size()));

    // MoveFileW does not replace an existing folder, so the test's folder has to be cleared away
    // before the original can return.
    RemoveTreeRaw(AppDataFolder());
    if (m_hadAppData)
        MoveFileW((AppDataFolder() + m_suffix).c_str(), AppDataFolder().c_str());
    RemoveTreeRaw(TempFolder());
    if (m_hadTemp)
        MoveFileW((TempFolder() + m_suffix).c_str(), TempFolder().c_str());

    // Releasing any earlier would let a waiting test save this test's leftovers as its originals.
    ReleaseMutex(m_mutex);
    CloseHandle(m_mutex);
}

// The lock is taken in the initialiser, before the body reads the values; otherwise it could save
// what another test had set.
UpdateURLGuard::UpdateURLGuard() : m_mutex(TakeLock())
{
    m_had = GetMachineValue(kUpdateURL, m_type, m_value);
    DeleteMachineValue(kUpdateURL);
    m_hadSerial = GetMachineValue(kUpdateSerial, m_serialType, m_serial);
    DeleteMachineValue(kUpdateSerial);
}

UpdateURLGuard::~UpdateURLGuard()
{
    DeleteMachineValue(kUpdateURL);
    if (m_had)
        SetMachineValue(kUpdateURL, m_type, m_value.data(), DWORD(m_value.size()));
    DeleteMachineValue(kUpdateSerial);
    if (m_hadSerial)
        SetMachineValue(kUpdateSerial, m_serialType, m_serial.data(), DWORD(m_serial.size()));
    ReleaseMutex(m_mutex);
    CloseHandle(m_mutex);
}

void UpdateURLGuard::Set(const std::wstring& url)
{
    SetMachineValue(kUpdateURL, REG_SZ, url.c_str(), DWORD((url.size() + 1) * sizeof(wchar_t)));
}
} // namespace ktest
