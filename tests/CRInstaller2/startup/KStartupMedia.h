#pragma once
// A test medium with the demo skin (its texts, forms and every shared picture) beside a setup
// configuration of the test's choice; the current directory while it lives.
#include "KTestMedia.h"
#include <string>
#include <windows.h>

namespace ktest
{
class StartupMedia : public TestMedia
{
public:
    explicit StartupMedia(const std::string& setupConfig = GoodSetupConfig);
};

// Removes a registry value on construction and destruction, so that no test leaves it behind.
class RegistryValueGuard
{
public:
    RegistryValueGuard(const std::wstring& key, const std::wstring& value);
    ~RegistryValueGuard();
    void Set(DWORD number);
    void Set(const std::wstring& text);

private:
    std::wstring m_key, m_value;
};

// The .NET Framework 3.0 marker value, present or absent for the test.
class DotnetGuard : public RegistryValueGuard
{
public:
    explicit DotnetGuard(bool installed);
};
} // namespace ktest
