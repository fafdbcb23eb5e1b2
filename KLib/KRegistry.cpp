/*
 * Reads, writes, lists and deletes registry keys and values named by a full path such as
 * "HKEY_CURRENT_USER\Software\Name". Every access goes through RegOpenRegKey, which splits the
 * path, maps its first part to a root and walks down one key at a time; the returned KRegKey owns
 * the handle. Failures become CKException records that carry the path, unless the caller gave a
 * default or allowed a missing key. Delete removes a whole tree from the leaves up, because
 * Windows refuses to delete a key that still has subkeys.
 */
#include "KRegistry.h"
#include "KMethodGuard.h"

namespace
{
const wchar_t kKeyLabel[] = L"Registry key";
// The first try; a longer value is read again at its full length.
const DWORD kStringValueChars = 1040;
// The process's own view is that of the 32-bit program the peers (the launcher, installed programs)
// are; the 64-bit view is asked for explicitly.
REGSAM View(bool use64bitView)
{
    // One of the two flags is set in either case, so the result does not depend on whether the
    // program itself is a 32-bit or 64-bit build.
    return use64bitView ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}
// Windows limits a key name to 255 characters; one more holds the terminator.
const DWORD kMaxKeyNameChars = 256;
// Windows limits a value name to 16383 characters, plus the terminator.
const DWORD kMaxValueNameChars = 16384;

// Splits at backslashes and drops empty parts, so "A\\B\" with a doubled and a trailing backslash
// gives "A" and "B". An empty path gives no parts.
std::vector<std::wstring> Components(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        // When no backslash is left, end is the path's size, so this moves start past it and ends
        // the loop.
        start = end + 1;
    }
    return parts;
}

// Only these full names in capitals match; short forms such as "HKLM" give null, which callers
// treat as a malformed path.
HKEY RootKey(const std::wstring& name)
{
    static const struct
    {
        const wchar_t* name;
        HKEY key;
    } roots[] = {
        {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},   {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}, {L"HKEY_USERS", HKEY_USERS},
        {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    };
    for (const auto& r : roots)
        if (name == r.name)
            return r.key;
    return nullptr;
}

// Used for labels in error records only; the registry calls take the key and the value name
// separately.
std::wstring ValuePath(const std::wstring& path, const std::wstring& valueName)
{
    return path + L"\\" + valueName;
}
} // namespace

// Returns an empty handle when the key cannot be opened and neither throwIfMissing nor create is
// set; this covers any failure, such as denied access, not just a missing key. A path without a
// known root throws KE_INVALID_PARAMETER in every case. With create, each missing key along the
// path is made.
KRegKey CKRegistry::RegOpenRegKey(const std::wstring& path, bool throwIfMissing, bool write, bool create,
                                  bool bUse64bitHive)
{
    KMETHOD_BEGIN(L"CKRegistry::RegOpenRegKey")
    std::vector<std::wstring> parts = Components(path);
    HKEY root = parts.empty() ? nullptr : RootKey(parts[0]);
    if (!root)
        throw K_ERROR(KE_INVALID_PARAMETER).AddInfo(kKeyLabel, path);

    const REGSAM view = View(bUse64bitHive);
    KRegKey key;
    LSTATUS status = ERROR_SUCCESS;
    if (parts.size() == 1)
    {
        // The root itself: a handle of our own, so that the caller may close it like any other.
        status = ::RegOpenKeyExW(root, L"", 0, KEY_READ | (write ? KEY_WRITE : 0) | view, key.put());
    }
    for (size_t i = 1; i < parts.size() && status == ERROR_SUCCESS; ++i)
    {
        const bool last = i + 1 == parts.size();
        // Write access is asked for on the last key alone, since a user may often read the keys
        // above it but not change them.
        const REGSAM access = KEY_READ | (last && write ? KEY_WRITE : 0) | view;
        // For "HKEY_CURRENT_USER\A\B", A is opened under the root and B under the handle of A.
        HKEY parent = i == 1 ? root : key.get();
        KRegKey next;
        if (create)
            status = ::RegCreateKeyExW(parent, parts[i].c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                       nullptr, next.put(), nullptr);
        else
            status = ::RegOpenKeyExW(parent, parts[i].c_str(), 0, access, next.put());
        // The parent's handle is replaced only after the child's call has used it. After a failure
        // next is empty, and the status ends the loop.
        key = std::move(next);
    }
    if (status != ERROR_SUCCESS)
    {
        // A failed creation is reported even when throwIfMissing is false.
        if (throwIfMissing || create)
            throw K_WIN32_ERROR_CODE(status, KE_REG_OPEN_KEY).AddInfo(kKeyLabel, path);
        return KRegKey();
    }
    return key;
    KMETHOD_END
}

// Without a default, any failure throws; with one, a missing key, a missing value or data that is
// no proper string gives the default. REG_EXPAND_SZ text comes back as stored, with its %NAME%
// references not expanded.
std::wstring CKRegistry::GetStringValue(const std::wstring& path, const std::wstring& valueName,
                                        const std::optional<std::wstring>& defaultValue, bool bUse64bitHive)
{
    KMETHOD_BEGIN(L"CKRegistry::GetStringValue")
    const bool hasDefault = defaultValue.has_value();
    KRegKey key;
    try
    {
        key = RegOpenRegKey(path, !hasDefault, false, false, bUse64bitHive);
    }
    catch (CKException& e)
    {
        // A malformed path is the caller's fault and never hidden behind a default.
        if (hasDefault && !e.HasErrorCode(KE_INVALID_PARAMETER))
            return *defaultValue;
        // The entry is added to the exception in flight itself, so the plain throw below carries
        // it on.
        if (!hasDefault)
            K_ADD_ENTRY(e, KE_REG_READ)
                .AddInfo(kKeyLabel, ValuePath(path, valueName))
                .AddInfo(L"bUse64bitHive", bUse64bitHive ? 1 : 0, false);
        throw;
    }
    // An empty handle comes back only when throwIfMissing was false, which means a default exists.
    if (!key)
        return *defaultValue;

    // Any length: a system PATH alone is often longer than the first buffer.
    std::vector<wchar_t> buffer(kStringValueChars);
    DWORD bytes = 0;
    DWORD type = REG_NONE;
    LSTATUS status = ERROR_MORE_DATA;
    // Another process may lengthen the value between two reads, so the number of tries is limited.
    // A value of 3000 bytes does not fit the first 2080; the buffer grows to 1502 characters, or
    // 3004 bytes, and the second try succeeds.
    for (int tries = 0; status == ERROR_MORE_DATA && tries < 8; ++tries)
    {
        bytes = DWORD(buffer.size() * sizeof(wchar_t));
        status = ::RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(buffer.data()), &bytes);
        if (status == ERROR_MORE_DATA)
            buffer.resize(bytes / sizeof(wchar_t) + 2); // the value may grow meanwhile
    }
    if (status == ERROR_SUCCESS)
    {
        const DWORD chars = bytes / sizeof(wchar_t);
        // The registry stores whatever bytes a writer passed, so the terminator is not guaranteed.
        // Without this check, building the string below could read past the data.
        if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes % sizeof(wchar_t) != 0 || chars == 0 ||
            buffer[chars - 1] != L'\0')
            status = ERROR_INVALID_DATA;
    }
    if (status == ERROR_SUCCESS)
        return std::wstring(buffer.data());
    if (hasDefault)
        return *defaultValue;
    throw K_WIN32_ERROR_CODE(status, KE_REG_READ)
        .AddInfo(kKeyLabel, ValuePath(path, valueName))
        .AddInfo(L"bUse64bitHive", bUse64bitHive ? 1 : 0, false);
    KMETHOD_END
}

// With throwIfMissing false, every failure but a malformed path gives the default. With createKey
// the key itself is made when missing, but the value is not written.
DWORD CKRegistry::GetDWORDValue(const std::wstring& path, const std::wstring& valueName, DWORD defaultValue,
                                bool throwIfMissing, bool createKey)
{
    KMETHOD_BEGIN(L"CKRegistry::GetDWORDValue")
    KRegKey key;
    try
    {
        key = RegOpenRegKey(path, throwIfMissing, false, createKey, false);
    }
    catch (CKException& e)
    {
        if (!throwIfMissing && !e.HasErrorCode(KE_INVALID_PARAMETER))
            return defaultValue;
        if (throwIfMissing)
            K_ADD_ENTRY(e, KE_REG_READ).AddInfo(kKeyLabel, ValuePath(path, valueName));
        throw;
    }
    if (!key)
        return defaultValue;

    DWORD value = 0;
    // Passed in as the buffer's size and overwritten with the value's size, which the check below
    // compares with 4.
    DWORD bytes = sizeof(value);
    DWORD type = REG_NONE;
    LSTATUS status = ::RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type,
                                        reinterpret_cast<BYTE*>(&value), &bytes);
    // A longer value of another type reports "more data"; what matters is that it is no DWORD.
    if ((status == ERROR_SUCCESS || status == ERROR_MORE_DATA) &&
        (type != REG_DWORD || bytes != sizeof(value)))
        status = ERROR_INVALID_DATA;
    if (status == ERROR_SUCCESS)
        return value;
    if (!throwIfMissing)
        return defaultValue;
    throw K_WIN32_ERROR_CODE(status, KE_REG_READ).AddInfo(kKeyLabel, ValuePath(path, valueName));
    KMETHOD_END
}

void CKRegistry::SetValue(const std::wstring& path, const std::wstring& valueName, const wchar_t* text)
{
    KMETHOD_BEGIN(L"CKRegistry::SetValue")
    if (!text)
        throw K_WIN32_ERROR_CODE(ERROR_INVALID_PARAMETER, KE_REG_WRITE)
            .AddInfo(kKeyLabel, ValuePath(path, valueName));
    // The size is in bytes and includes the terminator, which GetStringValue insists on: "abc" is
    // written as 8 bytes.
    WriteValue(path, valueName, REG_SZ, text, DWORD((wcslen(text) + 1) * sizeof(wchar_t)));
    KMETHOD_END
}

void CKRegistry::SetValue(const std::wstring& path, const std::wstring& valueName, const std::wstring& text)
{
    // Goes through the pointer overload, so text after an embedded null character is not written.
    KMETHOD_BEGIN(L"CKRegistry::SetValue")
    SetValue(path, valueName, text.c_str());
    KMETHOD_END
}

void CKRegistry::SetValue(const std::wstring& path, const std::wstring& valueName, DWORD number)
{
    KMETHOD_BEGIN(L"CKRegistry::SetValue")
    WriteValue(path, valueName, REG_DWORD, &number, sizeof(number));
    KMETHOD_END
}

void CKRegistry::WriteValue(const std::wstring& path, const std::wstring& valueName, DWORD type,
                            const void* data, DWORD size)
{
    KMETHOD_BEGIN(L"CKRegistry::WriteValue")
    KRegKey key;
    try
    {
        // Missing keys along the path are created, so a value can be written without preparing its
        // key. The last argument selects the 32-bit view.
        key = RegOpenRegKey(path, true, true, true, false);
    }
    catch (CKException& e)
    {
        K_ADD_ENTRY(e, KE_REG_WRITE).AddInfo(kKeyLabel, ValuePath(path, valueName));
        throw;
    }
    LSTATUS status =
        ::RegSetValueExW(key.get(), valueName.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    if (status != ERROR_SUCCESS)
        throw K_WIN32_ERROR_CODE(status, KE_REG_WRITE).AddInfo(kKeyLabel, ValuePath(path, valueName));
    KMETHOD_END
}

// A key that cannot be opened gives an empty list, whereas a failure during the listing throws.
std::vector<std::wstring> CKRegistry::GetSubKeyNames(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKRegistry::GetSubKeyNames")
    std::vector<std::wstring> names;
    KRegKey key = RegOpenRegKey(path, false);
    if (!key)
        return names;
    for (DWORD i = 0;; ++i)
    {
        wchar_t name[kMaxKeyNameChars];
        // Set again on each pass, because the call replaces it with the length of the name found,
        // without the terminator.
        DWORD chars = kMaxKeyNameChars;
        LSTATUS status = ::RegEnumKeyExW(key.get(), i, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            throw K_WIN32_ERROR_CODE(status, KE_REG_READ).AddInfo(kKeyLabel, path);
        names.emplace_back(name, chars);
    }
    return names;
    KMETHOD_END
}

// Lists names and types without reading the data. A type of -1 takes every value; otherwise only
// values of exactly that type are listed.
std::vector<CKRegistry::ValueInfo> CKRegistry::GetValueNames(const std::wstring& path, int type)
{
    KMETHOD_BEGIN(L"CKRegistry::GetValueNames")
    std::vector<ValueInfo> values;
    KRegKey key = RegOpenRegKey(path, false);
    if (!key)
        return values;
    std::vector<wchar_t> name(kMaxValueNameChars);
    for (DWORD i = 0;; ++i)
    {
        DWORD chars = kMaxValueNameChars;
        DWORD valueType = REG_NONE;
        LSTATUS status =
            ::RegEnumValueW(key.get(), i, name.data(), &chars, nullptr, &valueType, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            throw K_WIN32_ERROR_CODE(status, KE_REG_READ).AddInfo(kKeyLabel, path);
        if (type == -1 || DWORD(type) == valueType)
            values.push_back({std::wstring(name.data(), chars), valueType});
    }
    return values;
    KMETHOD_END
}

// Without a value name, asks for the key alone. Any failure to open the key or query the value
// counts as absent, so false may also mean denied access.
bool CKRegistry::Exists(const std::wstring& path, const std::optional<std::wstring>& valueName,
                        bool bUse64bitHive)
{
    KMETHOD_BEGIN(L"CKRegistry::Exists")
    KRegKey key = RegOpenRegKey(path, false, false, false, bUse64bitHive);
    if (!key)
        return false;
    if (!valueName)
        return true;
    // The platform compares value names without regard to case.
    return ::RegQueryValueExW(key.get(), valueName->c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
    KMETHOD_END
}

// Without a value name, deletes the key with everything below it. Something already absent is no
// error.
void CKRegistry::Delete(const std::wstring& path, const std::optional<std::wstring>& valueName)
{
    KMETHOD_BEGIN(L"CKRegistry::Delete")
    if (!valueName)
    {
        if (Exists(path))
            DeleteRecursively(path);
        return;
    }
    if (!Exists(path, valueName))
        return;
    const std::wstring label = ValuePath(path, *valueName);
    KRegKey key;
    try
    {
        key = RegOpenRegKey(path, true, true);
    }
    catch (CKException& e)
    {
        K_ADD_ENTRY(e, KE_REG_DELETE_VALUE).AddInfo(kKeyLabel, label);
        throw;
    }
    LSTATUS status = ::RegDeleteValueW(key.get(), valueName->c_str());
    if (status != ERROR_SUCCESS)
        throw K_WIN32_ERROR_CODE(status, KE_REG_DELETE_VALUE).AddInfo(kKeyLabel, label);
    KMETHOD_END
}

// Not atomic: when a step fails, what was deleted before it stays deleted. A missing key makes the
// final deletion fail, which is why Delete checks for it first.
void CKRegistry::DeleteRecursively(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CKRegistry::DeleteRecursively")
    std::vector<std::wstring> parts = Components(path);
    // A root cannot be deleted; refuse before its whole contents would be gone.
    if (parts.size() < 2 || !RootKey(parts[0]))
        throw K_ERROR(KE_INVALID_PARAMETER).AddInfo(kKeyLabel, path);
    // Rebuilt from the parts so that stray backslashes do no harm: "HKEY_CURRENT_USER\A\\B\" gives
    // the parent "HKEY_CURRENT_USER\A" and the last part "B".
    std::wstring parent = parts[0];
    for (size_t i = 1; i + 1 < parts.size(); ++i)
        parent += L"\\" + parts[i];
    const std::wstring normalized = parent + L"\\" + parts.back();

    // The names are collected in full before the first deletion, since deleting during an
    // enumeration by index would shift the remaining entries and skip some.
    for (const std::wstring& sub : GetSubKeyNames(normalized))
        DeleteRecursively(normalized + L"\\" + sub);

    LSTATUS status = ERROR_SUCCESS;
    try
    {
        // The handle lives only as long as this if statement, so it is closed before the key
        // itself is deleted.
        if (KRegKey key = RegOpenRegKey(normalized, false, true))
        {
            for (const ValueInfo& value : GetValueNames(normalized))
            {
                status = ::RegDeleteValueW(key.get(), value.name.c_str());
                if (status != ERROR_SUCCESS)
                    break;
            }
        }
        // A value that could not be deleted leaves the key in place, and its status is reported
        // below.
        if (status == ERROR_SUCCESS)
        {
            KRegKey parentKey = RegOpenRegKey(parent, true, true);
            // The view must be named here too, as the deletion does not take it from the parent's
            // handle.
            status = ::RegDeleteKeyExW(parentKey.get(), parts.back().c_str(), View(false), 0);
        }
    }
    catch (CKException& e)
    {
        K_ADD_ENTRY(e, KE_REG_DELETE_KEY).AddInfo(kKeyLabel, path);
        throw;
    }
    if (status != ERROR_SUCCESS)
        throw K_WIN32_ERROR_CODE(status, KE_REG_DELETE_KEY).AddInfo(kKeyLabel, path);
    KMETHOD_END
}
