#pragma once
// The user's system proxy settings, as the platform's proxy configuration reads them.
#include <string>
#include <windows.h>

namespace ktest
{
// Sets the binary value "DefaultConnectionSettings" under the user's Internet connection settings
// for the test's life and puts the original back (or removes the value again) afterwards. Only tests
// that run alone may use it: every HTTP client of the prefix follows these settings.
class ProxySettingsGuard
{
public:
    struct Settings
    {
        std::wstring proxy;         // "host:port", empty: none
        std::wstring bypass;        // the bypass list, ";" between entries
        std::wstring autoConfigUrl; // the automatic-configuration script, empty: none
        bool autoDetect = false;
    };

    explicit ProxySettingsGuard(const Settings& settings);
    ~ProxySettingsGuard();
    ProxySettingsGuard(const ProxySettingsGuard&) = delete;
    ProxySettingsGuard& operator=(const ProxySettingsGuard&) = delete;

    // The value's bytes for the settings.
    static std::string Encode(const Settings& settings);

private:
    bool m_had = false;
    DWORD m_type = REG_BINARY;
    std::string m_original;
};
} // namespace ktest
