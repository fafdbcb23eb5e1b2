#include "KProcessEnvironment.h"
#include "KErrorCodes.h"
#include "KFileUtilities.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KProcess.h"
#include "KRegistry.h"
#include <map>
#include <optional>
#include <windows.h>

const wchar_t* const CKProcessEnvironment::SystemEnvironmentKey =
    L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const wchar_t* const CKProcessEnvironment::UserEnvironmentKey = L"HKEY_CURRENT_USER\\Environment";

namespace
{
struct NoCase
{
    bool operator()(const std::wstring& a, const std::wstring& b) const
    {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    }
};
using Variables = std::map<std::wstring, std::wstring, NoCase>;

// The process's value of a variable; nothing when it is not set.
std::optional<std::wstring> GetVariable(const std::wstring& name)
{
    DWORD n = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (n == 0)
        return std::nullopt;
    std::wstring buf(n, L'\0');
    DWORD got = ::GetEnvironmentVariableW(name.c_str(), &buf[0], n);
    if (got == 0 || got >= n)
        return std::nullopt;
    buf.resize(got);
    return buf;
}

// A value read as a string; nothing when another process removed it since it was listed, or when
// it is no proper string (empty or unterminated data, which a logon skips as well). Any other
// failure to read it is raised.
std::optional<std::wstring> ReadValue(const std::wstring& keyPath, const std::wstring& name)
{
    try
    {
        return CKRegistry::GetStringValue(keyPath, name);
    }
    catch (CKException& e)
    {
        if (e.HasErrorCode(KHResultFromWin32(ERROR_FILE_NOT_FOUND)))
            return std::nullopt;
        if (e.HasErrorCode(KHResultFromWin32(ERROR_INVALID_DATA)))
        {
            Log(KLOG_WARNING, L"The environment variable %s of %s is not a proper string and is skipped.\n",
                name.c_str(), keyPath.c_str());
            return std::nullopt;
        }
        throw;
    }
}

// A variable as composed so far, else as the process has it.
std::optional<std::wstring> Lookup(const std::wstring& name, const Variables& composed)
{
    auto found = composed.find(name);
    return found != composed.end() ? std::optional<std::wstring>(found->second) : GetVariable(name);
}

// Expands %NAME% as the platform does, looking in the composed variables before the process's.
// A name that is set nowhere stays as written, its signs included.
std::wstring Expand(const std::wstring& text, const Variables& composed)
{
    std::wstring out;
    size_t at = 0;
    while (at < text.size())
    {
        size_t open = text.find(L'%', at);
        size_t close = open == std::wstring::npos ? open : text.find(L'%', open + 1);
        if (close == std::wstring::npos)
        {
            out.append(text, at, std::wstring::npos);
            break;
        }
        out.append(text, at, open - at);
        const std::wstring name = text.substr(open + 1, close - open - 1);
        std::optional<std::wstring> value = name.empty() ? std::nullopt : Lookup(name, composed);
        out += value ? *value : text.substr(open, close - open + 1);
        at = close + 1;
    }
    return out;
}

// One environment key's variables on top of what is composed: plain values first, since the
// expandable ones may refer to them. A user's PATH extends the machine's instead of replacing it.
void ComposeKey(const std::wstring& keyPath, Variables& composed, bool appendPath)
{
    const std::optional<std::wstring> systemPath = appendPath ? Lookup(L"PATH", composed) : std::nullopt;
    bool ownPath = false;
    Variables expandable;
    for (const CKRegistry::ValueInfo& value : CKRegistry::GetValueNames(keyPath))
    {
        if (value.type != REG_SZ && value.type != REG_EXPAND_SZ)
            continue;
        std::optional<std::wstring> text = ReadValue(keyPath, value.name);
        if (!text)
            continue;
        composed[value.name] = *text;
        ownPath |= _wcsicmp(value.name.c_str(), L"PATH") == 0;
        if (value.type == REG_EXPAND_SZ)
            expandable[value.name] = *text;
    }
    for (const auto& value : expandable)
        composed[value.first] = Expand(value.second, composed);
    if (!ownPath || !systemPath || systemPath->empty())
        return;
    std::wstring& path = composed[L"PATH"]; // this key's, expanded
    if (path != *systemPath)
        path = *systemPath + L";" + path;
}

// When a key last changed; zero when it is missing.
unsigned long long LastWritten(const std::wstring& keyPath)
{
    KRegKey key = CKRegistry::RegOpenRegKey(keyPath, false);
    FILETIME written = {};
    if (!key || ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, &written) != ERROR_SUCCESS)
        return 0;
    return (static_cast<unsigned long long>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
}
} // namespace

void CKProcessEnvironment::RefreshEnvironmentVariables(const std::wstring& keyPath, unsigned long valueType)
{
    KMETHOD_BEGIN(L"CKProcessEnvironment::RefreshEnvironmentVariables")
    for (const CKRegistry::ValueInfo& value : CKRegistry::GetValueNames(keyPath, int(valueType)))
    {
        // A name the platform refuses, or a value removed since it was listed, is no reason to
        // keep the others stale.
        if (std::optional<std::wstring> text = ReadValue(keyPath, value.name))
            ::SetEnvironmentVariableW(value.name.c_str(), text->c_str());
    }
    KMETHOD_END
}

void CKProcessEnvironment::Refresh()
{
    KMETHOD_BEGIN(L"CKProcessEnvironment::Refresh")
    // Values are listed by position: one removed meanwhile shifts the others, and a variable the
    // listing skipped would fall back to the machine's. A key that changed is read again.
    Variables composed;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const unsigned long long machine = LastWritten(SystemEnvironmentKey);
        const unsigned long long user = LastWritten(UserEnvironmentKey);
        composed.clear();
        ComposeKey(SystemEnvironmentKey, composed, false);
        ComposeKey(UserEnvironmentKey, composed, true);
        if (machine == LastWritten(SystemEnvironmentKey) && user == LastWritten(UserEnvironmentKey))
            break;
    }
    for (const auto& variable : composed)
    {
        std::optional<std::wstring> current = GetVariable(variable.first);
        if (!current || *current != variable.second)
            ::SetEnvironmentVariableW(variable.first.c_str(), variable.second.c_str());
    }
    KMETHOD_END
}

void CKProcessEnvironment::StartProcessEnvVarsUpdated(CKProcess& process, const std::wstring& command,
                                                      const std::wstring& parameters,
                                                      bool commandFolderAsWorkingDir)
{
    KMETHOD_BEGIN(L"CKProcessEnvironment::StartProcessEnvVarsUpdated")
    Refresh();
    std::wstring workingDirectory =
        commandFolderAsWorkingDir ? CKFileUtilities::GetPathFromFilename(command) : std::wstring();
    process.Run(command, parameters, workingDirectory);
    KMETHOD_END
}
