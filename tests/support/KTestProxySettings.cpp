/*
 * Replaces one binary registry value of the current user and later restores it. Encode turns the
 * settings into the value's bytes. The constructor saves the old bytes and type before it writes
 * the new ones, and the destructor uses m_had to choose between writing them back and deleting the
 * value.
 */
#include "KTestProxySettings.h"
#include <stdexcept>

namespace ktest
{
namespace
{
const wchar_t kConnections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
const wchar_t kValue[] = L"DefaultConnectionSettings";

void AppendDword(std::string& out, DWORD v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A counted ANSI string, as the value keeps it.
void AppendText(std::string& out, const std::wstring& text)
{
    AppendDword(out, DWORD(text.size()));
    // The cast keeps the low byte of each character, so the text has to be plain ASCII. The count
    // has no terminator: "a:80" becomes the DWORD 4 and four bytes.
    for (wchar_t c : text)
        out += char(c);
}
} // namespace

std::string ProxySettingsGuard::Encode(const Settings& settings)
{
    enum : DWORD
    {
        Direct = 1,
        NamedProxy = 2,
        AutoConfigUrl = 4,
        AutoDetect = 8
    };
    // Direct stays set beside the others: a proxy with automatic detection gives 1 + 2 + 8 = 11.
    DWORD flags = Direct;
    if (!settings.proxy.empty())
        flags |= NamedProxy;
    if (!settings.autoConfigUrl.empty())
        flags |= AutoConfigUrl;
    if (settings.autoDetect)
        flags |= AutoDetect;
    std::string out;
    AppendDword(out, 0x46); // the layout's version
    AppendDword(out, 1);    // a change counter
    AppendDword(out, flags);
    AppendText(out, settings.proxy);
    AppendText(out, settings.bypass);
    AppendText(out, settings.autoConfigUrl);
    // With all three texts empty the value has 12 + 3 * 4 + 32 = 56 bytes.
    out.append(32, '\0'); // what automatic discovery last found: nothing
    return out;
}

ProxySettingsGuard::ProxySettingsGuard(const Settings& settings)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot open the connection settings");
    DWORD bytes = 0;
    // This first query fetches just the size and type; the second one reads the data into a buffer
    // of that size.
    m_had = RegQueryValueExW(key, kValue, nullptr, &m_type, nullptr, &bytes) == ERROR_SUCCESS;
    if (m_had)
    {
        m_original.resize(bytes);
        m_had = RegQueryValueExW(key, kValue, nullptr, &m_type,
                                 bytes ? reinterpret_cast<BYTE*>(&m_original[0]) : nullptr,
                                 &bytes) == ERROR_SUCCESS;
        m_original.resize(bytes);
    }
    const std::string value = Encode(settings);
    const LONG rc = RegSetValueExW(key, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(value.data()),
                                   DWORD(value.size()));
    // Closed before the result is checked, because a constructor that throws runs no destructor
    // and the handle would stay open.
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        throw std::runtime_error("cannot write the connection settings");
}

ProxySettingsGuard::~ProxySettingsGuard()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kConnections, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    // The saved type is written back too, since the original need not have been REG_BINARY.
    if (m_had)
        RegSetValueExW(key, kValue, 0, m_type, reinterpret_cast<const BYTE*>(m_original.data()),
                       DWORD(m_original.size()));
    else
        RegDeleteValueW(key, kValue);
    RegCloseKey(key);
}
} // namespace ktest
