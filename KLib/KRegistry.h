#pragma once
#include "KHandle.h"
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

// Registry access by text key paths such as "HKEY_LOCAL_MACHINE\Software\Valdor\Update Manager".
// Only the long root names are known; empty path components are skipped. Reading functions may
// look at the 64-bit view; writing and deleting use the process's own view, which is the 32-bit one
// (the view of the 32-bit peers that share these values) also in the 64-bit build.
class CKRegistry
{
public:
    struct ValueInfo
    {
        std::wstring name;
        DWORD type;
    };

    // An open key, or none when the key is missing and neither throwIfMissing nor create is set.
    static KRegKey RegOpenRegKey(const std::wstring& path, bool throwIfMissing, bool write = false,
                                 bool create = false, bool bUse64bitHive = false);

    // Without a default every failure raises; with one, every failure returns it.
    static std::wstring GetStringValue(const std::wstring& path, const std::wstring& valueName,
                                       const std::optional<std::wstring>& defaultValue = std::nullopt,
                                       bool bUse64bitHive = false);
    static DWORD GetDWORDValue(const std::wstring& path, const std::wstring& valueName, DWORD defaultValue,
                               bool throwIfMissing = false, bool createKey = false);

    // Both create the key chain when needed. A null text is an error.
    static void SetValue(const std::wstring& path, const std::wstring& valueName, const wchar_t* text);
    static void SetValue(const std::wstring& path, const std::wstring& valueName, const std::wstring& text);
    static void SetValue(const std::wstring& path, const std::wstring& valueName, DWORD number);

    // Empty lists when the key is missing.
    static std::vector<std::wstring> GetSubKeyNames(const std::wstring& path);
    static std::vector<ValueInfo> GetValueNames(const std::wstring& path, int type = -1);

    static bool Exists(const std::wstring& path, const std::optional<std::wstring>& valueName = std::nullopt,
                       bool bUse64bitHive = false);
    // A value when named, else the whole key; missing keys and values are not errors.
    static void Delete(const std::wstring& path, const std::optional<std::wstring>& valueName = std::nullopt);
    static void DeleteRecursively(const std::wstring& path);

private:
    // Opens (creating) the key for writing and stores one value; failures carry the write error.
    static void WriteValue(const std::wstring& path, const std::wstring& valueName, DWORD type,
                           const void* data, DWORD size);
};
