#pragma once
// Fixture helpers of the configuration model tests.
#include "KFormat.h"
#include "KProgramConfig.h"
#include "KRegistry.h"
#include "KTestSupport.h"
#include "KXmlPath.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <windows.h>

namespace ktest
{
// The text of a configuration under configs/.
inline std::wstring ConfigText(const std::string& name)
{
    return KUtf8ToWide(ReadBytes(KTEST_FIXTURE("configs/" + name)));
}

// A program configuration built from a "program" element of an XML text.
inline std::unique_ptr<CKProgramConfig> ProgramFromText(const std::wstring& xml, const std::wstring& id,
                                                        const std::wstring& language = L"en-uk",
                                                        ProgramOrigin origin = Media,
                                                        const std::wstring& baseUrl = L"")
{
    XmlNode root;
    XmlParseSettings settings;
    root.Load(xml, settings);
    const XmlNode* node = SelectNode(&root, KFormat(L"programs/program[id=\"%s\"]", id.c_str()));
    if (!node)
    {
        ADD_FAILURE() << "no program " << KWideToUtf8(id);
        XmlNode empty(L"program");
        return std::make_unique<CKProgramConfig>(empty, language, origin, baseUrl);
    }
    return std::make_unique<CKProgramConfig>(*node, language, origin, baseUrl);
}

inline std::unique_ptr<CKProgramConfig> ProgramFromFixture(const std::string& file, const std::wstring& id,
                                                           const std::wstring& language = L"en-uk",
                                                           ProgramOrigin origin = Media,
                                                           const std::wstring& baseUrl = L"")
{
    return ProgramFromText(ConfigText(file), id, language, origin, baseUrl);
}

// A registry key of the running test under HKEY_CURRENT_USER, removed with its values afterwards.
class TestRegistryKey
{
public:
    TestRegistryKey()
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path =
            KFormat(L"HKEY_CURRENT_USER\\%s\\%s.%s.%lu", Parent, KUtf8ToWide(info->test_suite_name()).c_str(),
                    KUtf8ToWide(info->name()).c_str(), GetCurrentProcessId());
        CKRegistry::Delete(m_path);
    }
    ~TestRegistryKey()
    {
        try
        {
            CKRegistry::Delete(m_path);
            // The common parent goes too, but only when it is empty: the platform refuses to delete
            // a key that still has subkeys, so the key of a test running beside this one stays.
            ::RegDeleteKeyW(HKEY_CURRENT_USER, Parent);
        }
        catch (...)
        {
        }
    }
    TestRegistryKey(const TestRegistryKey&) = delete;
    TestRegistryKey& operator=(const TestRegistryKey&) = delete;

    // Under the current user's key: every test's key lies below it.
    static constexpr const wchar_t* Parent = L"Software\\KTestConfigModel";

    const std::wstring& Path() const { return m_path; }
    // The full path of a value, as the configuration writes it.
    std::wstring Value(const std::wstring& name) const { return m_path + L"\\" + name; }
    void Set(const std::wstring& name, const std::wstring& text) const
    {
        CKRegistry::SetValue(m_path, name, text);
    }

private:
    std::wstring m_path;
};

// Sets a process environment variable for the scope of a test.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const wchar_t* name, const std::wstring& value) : m_name(name)
    {
        wchar_t old[32768];
        DWORD n = GetEnvironmentVariableW(name, old, 32768);
        m_had = n > 0 && n < 32768;
        if (m_had)
            m_old = old;
        SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
    }
    ~ScopedEnvironment() { SetEnvironmentVariableW(m_name.c_str(), m_had ? m_old.c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::wstring m_name;
    std::wstring m_old;
    bool m_had = false;
};
} // namespace ktest
