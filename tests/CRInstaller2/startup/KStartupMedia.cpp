/*
 * Lays the demo skin's configuration and pictures over a test medium, and holds single registry
 * values in a known state during a test. A guard deletes its value first, the test sets what it
 * needs, and destruction deletes it again without bringing back what was there before.
 */
#include "KStartupMedia.h"
#include "KHandle.h"
#include "KRegistry.h"
#include "KStartupSequence.h"
#include <stdexcept>

namespace ktest
{
namespace
{
// FALSE lets the copy replace a file that is already at the target.
void CopyOrThrow(const std::wstring& from, const std::wstring& to)
{
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE))
        throw std::runtime_error("cannot copy a file of the demo medium");
}
} // namespace

StartupMedia::StartupMedia(const std::string& setupConfig) : TestMedia(setupConfig)
{
    const std::wstring demo = KTEST_BUILT("media/demo");
    CopyOrThrow(demo + L"\\SkinningConfig.xml", *this / L"SkinningConfig.xml");
    WIN32_FIND_DATAW found;
    KFindHandle find(FindFirstFileW((demo + L"\\Resources\\*.png").c_str(), &found));
    if (!find)
        throw std::runtime_error("the demo medium has no pictures");
    // FindFirstFileW has already filled in the first match, so the copy comes before the first
    // FindNextFileW.
    do
        CopyOrThrow(demo + L"\\Resources\\" + found.cFileName,
                    *this / (std::wstring(L"Resources\\") + found.cFileName));
    while (FindNextFileW(find.get(), &found));
}

RegistryValueGuard::RegistryValueGuard(const std::wstring& key, const std::wstring& value)
    : m_key(key), m_value(value)
{
    CKRegistry::Delete(m_key, m_value);
}

RegistryValueGuard::~RegistryValueGuard()
{
    // An exception leaving a destructor would end the test program, so a failed deletion is
    // dropped.
    try
    {
        CKRegistry::Delete(m_key, m_value);
    }
    catch (...)
    {
    }
}

void RegistryValueGuard::Set(DWORD number)
{
    CKRegistry::SetValue(m_key, m_value, number);
}

void RegistryValueGuard::Set(const std::wstring& text)
{
    CKRegistry::SetValue(m_key, m_value, text);
}

DotnetGuard::DotnetGuard(bool installed) : RegistryValueGuard(CKStartupSequence::DotnetSetupKey, L"Version")
{
    if (installed)
        Set(std::wstring(L"3.0.4506.30"));
}
} // namespace ktest
