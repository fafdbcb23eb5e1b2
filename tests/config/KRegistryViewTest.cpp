// The 64-bit build reads and writes what the 32-bit peers (the launcher, installed 32-bit programs)
// share through the 32-bit registry view and the x86 program-files folder; the 64-bit view only
// where an x64 package asks for it.
#include "KConfigTestHelpers.h"
#include "KProgramConfig.h"
#include "KRegistry.h"
#include "KTestUpdateSettings.h"
#include "KUpdateServerURL.h"
#include <gtest/gtest.h>

namespace
{
// A key under HKLM\Software, which the platform keeps apart per view, written with raw calls.
class ViewKey
{
public:
    ViewKey() : m_sub(L"Software\\KTestViews\\" + std::to_wstring(GetCurrentProcessId())) {}
    ~ViewKey()
    {
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, m_sub.c_str(), view, 0);
    }
    void Set(REGSAM view, const std::wstring& name, const std::wstring& text) const
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, m_sub.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       DWORD((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    std::wstring Value(const std::wstring& name) const
    {
        return L"HKEY_LOCAL_MACHINE\\" + m_sub + L"\\" + name;
    }

private:
    std::wstring m_sub;
};

std::unique_ptr<CKProgramConfig> Program(const std::wstring& versionInfo, bool x64Package,
                                         const std::wstring& more = L"")
{
    const std::wstring x64 =
        x64Package ? L"<setup-prog lang=\"en-uk\" arch=\"x64\" path=\"a.msi\" type=\"msi\"/>" : L"";
    return ktest::ProgramFromText(
        KFormat(L"<c><programs><program id=\"p\" name=\"App\"><version-info %s/>%s%s"
                L"<setup-prog lang=\"en-uk\" path=\"a.msi\" type=\"msi\"/></program>"
                L"</programs></c>",
                versionInfo.c_str(), x64.c_str(), more.c_str()),
        L"p");
}

std::wstring Environment(const wchar_t* name)
{
    wchar_t buf[MAX_PATH] = {};
    GetEnvironmentVariableW(name, buf, MAX_PATH);
    return buf;
}
} // namespace

TEST(RegistryViews, InstalledVersionLooksWhereThePackageWroteIt)
{
    ViewKey key;
    key.Set(KEY_WOW64_32KEY, L"Only32", L"3.2");
    key.Set(KEY_WOW64_64KEY, L"Only64", L"6.4");
    key.Set(KEY_WOW64_32KEY, L"Both", L"32.0");
    key.Set(KEY_WOW64_64KEY, L"Both", L"64.0");
    struct Case
    {
        const wchar_t* value;
        bool x64;
        bool wow64Only;
        const wchar_t* expected;
    } cases[] = {
        {L"Only32", false, false, L"3.2"}, // a 32-bit program's own view
        {L"Only64", false, false, L""},    // invisible to it
        {L"Both", false, false, L"32.0"},
        {L"Both", true, false, L"64.0"}, // an x64 package: the 64-bit view
        {L"Only64", true, false, L"6.4"},
        {L"Both", true, true, L"32.0"}, // "wow64-32bit-only" keeps the 32-bit view
        {L"Only64", true, true, L""},
    };
    for (const Case& c : cases)
    {
        std::wstring info = KFormat(L"version-check-reg=\"%s\" ", key.Value(c.value).c_str());
        if (c.wow64Only)
            info += L"wow64-32bit-only=\"TRUE\" ";
        auto program = Program(info, c.x64);
        ASSERT_EQ(program->IsX64PackageAvailable(), c.x64);
        EXPECT_EQ(program->GetInstalledVersionNumber(), c.expected)
            << KWideToUtf8(c.value) << " x64=" << c.x64 << " wow64-32bit-only=" << c.wow64Only;
    }
}

TEST(RegistryViews, RunPathAndProgramFilesAreThoseOfA32BitProgram)
{
    const std::wstring x86 = Environment(L"ProgramFiles(x86)");
    ASSERT_FALSE(x86.empty());
    ASSERT_NE(x86, Environment(L"ProgramFiles"));
    ViewKey key;
    key.Set(KEY_WOW64_32KEY, L"Run", L"%ProgramFiles%\\Valdor\\app.exe");
    auto program = Program(L"", false, KFormat(L"<run registry=\"%s\"/>", key.Value(L"Run").c_str()));
    EXPECT_EQ(program->GetProgramRunPath(), x86 + L"\\Valdor\\app.exe");

    // The desired drive goes into the x86 folder for a program without an x64 package.
    program->SetDesiredInstallDrive(L'D');
    EXPECT_EQ(program->GetInstallPath(), L"D" + x86.substr(1) + L"\\App");
}

TEST(RegistryViews, UpdateAddressWrittenByA32BitPeerIsUsed)
{
    ktest::UpdateURLGuard guard;
    guard.Set(L"http://127.0.0.1:1/peer/");
    EXPECT_EQ(GetUpdateServerXMLURLFromRegistry(), L"http://127.0.0.1:1/peer/internetupdate.xml");
}
