#include "KEnvironmentSnapshot.h"
#include "KErrorCodes.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KRegistry.h"
#include <windows.h>

namespace
{
using Variables = CKEnvironmentSnapshot::Variables;

// A variable as composed so far, else as the process has it.
std::optional<std::wstring> Lookup(const std::wstring& name, const Variables& composed)
{
    auto found = composed.find(name);
    return found != composed.end() ? std::optional<std::wstring>(found->second)
                                   : CKEnvironmentSnapshot::GetProcessVariable(name);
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
        std::optional<std::wstring> text = CKEnvironmentSnapshot::ReadValue(keyPath, value.name);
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

bool CKEnvironmentSnapshot::NoCase::operator()(const std::wstring& a, const std::wstring& b) const
{
    return _wcsicmp(a.c_str(), b.c_str()) < 0;
}

CKEnvironmentSnapshot::CKEnvironmentSnapshot(const std::wstring& machineKeyPath,
                                             const std::wstring& userKeyPath)
    : m_machineKeyPath(machineKeyPath), m_userKeyPath(userKeyPath), m_machineWatch(machineKeyPath),
      m_userWatch(userKeyPath)
{
}

bool CKEnvironmentSnapshot::Update()
{
    KMETHOD_BEGIN(L"CKEnvironmentSnapshot::Update")
    // Both watches are renewed before anything is read.
    const bool machineChanged = m_machineWatch.Changed();
    const bool userChanged = m_userWatch.Changed();
    if (!machineChanged && !userChanged && m_complete)
        return false;
    // A reading that failed is tried again next time, whatever the watches say.
    m_complete = false;
    Compose();
    m_complete = true;
    return true;
    KMETHOD_END
}

void CKEnvironmentSnapshot::Compose()
{
    KMETHOD_BEGIN(L"CKEnvironmentSnapshot::Compose")
    // Values are listed by position: one removed meanwhile shifts the others, and a variable the
    // listing skipped would fall back to the machine's. A key that changed is read again.
    Variables composed;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const unsigned long long machine = LastWritten(m_machineKeyPath);
        const unsigned long long user = LastWritten(m_userKeyPath);
        composed.clear();
        ComposeKey(m_machineKeyPath, composed, false);
        ComposeKey(m_userKeyPath, composed, true);
        if (machine == LastWritten(m_machineKeyPath) && user == LastWritten(m_userKeyPath))
            break;
    }
    m_variables = std::move(composed);
    KMETHOD_END
}

std::optional<std::wstring> CKEnvironmentSnapshot::ReadValue(const std::wstring& keyPath,
                                                             const std::wstring& name)
{
    KMETHOD_BEGIN(L"CKEnvironmentSnapshot::ReadValue")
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
    KMETHOD_END
}

std::optional<std::wstring> CKEnvironmentSnapshot::GetProcessVariable(const std::wstring& name)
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
