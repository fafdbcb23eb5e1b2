#include "KConfigTestHelpers.h"
#include <gtest/gtest.h>

// Tests run two at a time in one prefix: a test's key going must leave the key of a test that
// still runs beside it.
TEST(TestRegistryKey, GoingLeavesTheKeyOfATestBesideIt)
{
    const std::wstring parent = std::wstring(L"HKEY_CURRENT_USER\\") + ktest::TestRegistryKey::Parent;
    const std::wstring beside = parent + L"\\AnotherTest.Running.1";
    CKRegistry::SetValue(beside, L"Value", L"kept");
    {
        ktest::TestRegistryKey reg;
        reg.Set(L"Mine", L"1");
        EXPECT_TRUE(CKRegistry::Exists(reg.Path()));
    }
    EXPECT_EQ(CKRegistry::GetStringValue(beside, L"Value", std::wstring()), L"kept");
    CKRegistry::Delete(beside);
}
