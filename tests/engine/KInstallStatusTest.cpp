#include "KInstallStatus.h"
#include "KRegistry.h"
#include "KRunnerTestHelpers.h"
#include <gtest/gtest.h>

namespace
{
struct Client : CKInstallStatus::CClient
{
    std::vector<std::wstring>* calls;
    std::wstring name;
    Client(std::vector<std::wstring>* c, const std::wstring& n) : calls(c), name(n) {}
    void IS_OnStatusChange(CKInstallStatus* s) override
    {
        calls->push_back(name + L" change " + std::to_wstring(s->m_state));
    }
    void IS_OnStatusProgress(CKInstallStatus*) override { calls->push_back(name + L" progress"); }
};

std::unique_ptr<CKProgramConfig> Program(const std::wstring& id)
{
    return ktest::MakeProgram(id, L"x.msi", L"msi", L"");
}
} // namespace

TEST(CKInstallStatus, OneRecordPerConfigurationBothWays)
{
    auto first = Program(L"first");
    auto second = Program(L"second");
    CKInstallStatus record;
    record.AttachProgramConfig(first.get());
    EXPECT_EQ(first->GetInstallStatus(), &record);
    record.AttachProgramConfig(second.get());
    EXPECT_EQ(first->GetInstallStatus(), nullptr);
    EXPECT_EQ(second->GetInstallStatus(), &record);
    EXPECT_EQ(record.GetProgramConfig(), second.get());

    // A second record taking the configuration over leaves the first one unattached.
    {
        CKInstallStatus other;
        other.AttachProgramConfig(second.get());
        EXPECT_EQ(second->GetInstallStatus(), &other);
        EXPECT_EQ(record.GetProgramConfig(), nullptr);
    }
    // A destroyed record leaves no dangling link behind.
    EXPECT_EQ(second->GetInstallStatus(), nullptr);
    {
        CKInstallStatus gone;
        gone.AttachProgramConfig(first.get());
    }
    EXPECT_EQ(first->GetInstallStatus(), nullptr);
}

TEST(CKInstallStatus, ClientsInListOrderAndRemovalOfEveryOccurrence)
{
    std::vector<std::wstring> calls;
    Client a(&calls, L"a"), b(&calls, L"b"), c(&calls, L"c");
    CKInstallStatus record;
    record.AddClient(&a);
    record.AddClient(&b);
    record.AddClient(&a);
    record.AddClient(&c);
    record.m_state = 4;
    record.NotifyStateChanged();
    record.NotifyProgressChanged();
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"a change 4", L"b change 4", L"a change 4", L"c change 4",
                                                L"a progress", L"b progress", L"a progress", L"c progress"}));
    calls.clear();
    record.RemoveClient(&a);
    record.NotifyStateChanged();
    // Each removed entry was replaced by the last one: [c, b].
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"c change 4", L"b change 4"}));
}

TEST(CKInstallStatus, FinishedAndBusyStates)
{
    // state: finished in install mode, finished in uninstall mode, busy
    const bool table[14][3] = {
        {false, false, false}, {false, false, false}, {false, false, true}, {false, false, true},
        {false, false, true},  {true, false, false},  {false, true, false}, {true, false, false},
        {false, false, true},  {true, true, false},   {true, false, false}, {true, false, false},
        {true, false, false},  {true, false, false},
    };
    CKInstallStatus record;
    for (int state = 0; state < 14; ++state)
    {
        record.m_state = state;
        EXPECT_EQ(record.IsFinishedState(false), table[state][0]) << state;
        EXPECT_EQ(record.IsFinishedState(true), table[state][1]) << state;
        EXPECT_EQ(record.IsBusy(), table[state][2]) << state;
    }
}

TEST(CKInstallStatus, RefreshFromInstalledVersion)
{
    const std::wstring key =
        KFormat(L"HKEY_CURRENT_USER\\Software\\KTestInstallStatus\\%lu", GetCurrentProcessId());
    struct Remover
    {
        std::wstring key;
        ~Remover()
        {
            try
            {
                CKRegistry::DeleteRecursively(key);
            }
            catch (...)
            {
            }
        }
    } remover{key};
    auto program = ktest::MakeProgram(L"refresh", L"x.msi", L"msi", L"",
                                      {{L"v:version", L"2.0"}, {L"v:version-check-reg", key + L"\\Version"}});
    std::vector<std::wstring> calls;
    Client client(&calls, L"row");
    CKInstallStatus record;
    record.AddClient(&client);

    record.RefreshFromInstalledVersion(); // nothing attached
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(record.m_state, 0);

    record.AttachProgramConfig(program.get());
    struct Case
    {
        const wchar_t* installed; // null: none
        int state;
        size_t calls; // none when the state stays
    } cases[] = {{nullptr, 6, 1}, {L"1.5", 5, 1}, {L"2.0", 7, 1}, {L"2.1", 7, 0}, {nullptr, 6, 1}};
    for (const Case& c : cases)
    {
        if (c.installed)
            CKRegistry::SetValue(key, L"Version", std::wstring(c.installed));
        else if (CKRegistry::Exists(key))
            CKRegistry::DeleteRecursively(key);
        calls.clear();
        record.RefreshFromInstalledVersion();
        EXPECT_EQ(record.m_state, c.state) << (c.installed ? KWideToUtf8(c.installed) : "none");
        EXPECT_EQ(calls.size(), c.calls);
    }
}
