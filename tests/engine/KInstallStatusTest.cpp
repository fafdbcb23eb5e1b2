/*
 * Checks how a CKInstallStatus record is tied to a program configuration, how it informs its
 * clients and how its state follows the installed version. The tie runs both ways, so the tests
 * attach, re-attach and destroy either side and look at what the other one still points to.
 * Setting a state only stores it; clients hear of it through NotifyStateChanged. The last test
 * lets one thread notify without pause while another adds, removes and destroys clients.
 */
#include "KInstallStatus.h"
#include "KRegistry.h"
#include "KRunnerTestHelpers.h"
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace
{
// Writes each notification as text into a vector owned by the test, so that order and number of
// calls can be compared in one step. Several clients may share one vector.
struct Client : CKInstallStatus::CClient
{
    std::vector<std::wstring>* calls;
    std::wstring name;
    Client(std::vector<std::wstring>* c, const std::wstring& n) : calls(c), name(n) {}
    void IS_OnStatusChange(CKInstallStatus* s) override
    {
        calls->push_back(name + L" change " + std::to_wstring(s->GetState()));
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
    // Attaching to another configuration has to clear the link in the old one, or two
    // configurations would point to the same record.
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
    // A client added twice is kept twice and called twice, each time at its place in the list.
    record.AddClient(&a);
    record.AddClient(&c);
    record.SetState(4);
    record.NotifyStateChanged();
    record.NotifyProgressChanged();
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"a change 4", L"b change 4", L"a change 4", L"c change 4",
                                                L"a progress", L"b progress", L"a progress", L"c progress"}));
    calls.clear();
    // Removes both entries of a. Going from the front, [a, b, a, c] becomes [c, b, a] when the
    // last entry fills the gap, and then [c, b].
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
        record.SetState(state);
        EXPECT_EQ(record.IsFinishedState(false), table[state][0]) << state;
        EXPECT_EQ(record.IsFinishedState(true), table[state][1]) << state;
        EXPECT_EQ(record.IsBusy(), table[state][2]) << state;
    }
}

TEST(CKInstallStatus, RefreshFromInstalledVersion)
{
    // The process id in the key keeps test programs running at the same time out of each other's
    // values.
    const std::wstring key =
        KFormat(L"HKEY_CURRENT_USER\\Software\\KTestInstallStatus\\%lu", GetCurrentProcessId());
    struct Remover
    {
        std::wstring key;
        ~Remover()
        {
            // An exception leaving a destructor would end the whole test program, so a failed
            // cleanup is ignored.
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
    EXPECT_EQ(record.GetState(), 0);

    record.AttachProgramConfig(program.get());
    // The cases run in order, each starting from the state the last one left. Against the
    // configured 2.0, a missing version gives 6, an older one 5, and an equal or newer one 7.
    // Going from 2.0 to 2.1 stays at 7, so the client is not called.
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
        EXPECT_EQ(record.GetState(), c.state) << (c.installed ? KWideToUtf8(c.installed) : "none");
        EXPECT_EQ(calls.size(), c.calls);
    }
}

TEST(CKInstallStatus, EitherTheRecordOrTheProgramMayGoFirst)
{
    {
        auto program = Program(L"p");
        auto record = std::make_unique<CKInstallStatus>();
        record->AttachProgramConfig(program.get());
        program.reset(); // the wizard's program-list reload frees the configurations first
        EXPECT_EQ(record->GetProgramConfig(), nullptr);
        record->RefreshFromInstalledVersion(); // nothing attached: nothing happens
        EXPECT_EQ(record->GetState(), CKInstallStatus::None);
        // The record outlives its configuration here, so its destructor must not reach for the
        // freed object.
        record.reset();
    }
    {
        auto program = Program(L"p");
        auto record = std::make_unique<CKInstallStatus>();
        record->AttachProgramConfig(program.get());
        record.reset();
        EXPECT_EQ(program->GetInstallStatus(), nullptr);
    }
}

namespace
{
// Checks that it is never called once its removal has returned.
struct GuardedClient : CKInstallStatus::CClient
{
    // Counts the calls now in progress. The test reads it right after RemoveClient, when it must
    // be 0.
    std::atomic<int> running{0};
    std::atomic<bool> removed{false};
    std::atomic<int> lateCalls{0};
    bool removeItself = false;
    void IS_OnStatusChange(CKInstallStatus* s) override { Call(s); }
    void IS_OnStatusProgress(CKInstallStatus* s) override { Call(s); }
    void Call(CKInstallStatus* s)
    {
        ++running;
        if (removed)
            ++lateCalls;
        // Calls back into the record during a notification, which must not deadlock.
        s->GetText();
        Sleep(1);
        if (removeItself)
            s->RemoveClient(this); // on its own thread: returns at once
        --running;
    }
};
} // namespace

TEST(CKInstallStatus, ARemovedClientIsNeverCalledAgainWhileAnotherThreadNotifies)
{
    CKInstallStatus record;
    GuardedClient steady;
    record.AddClient(&steady);
    std::atomic<bool> stop{false};
    std::thread notifier([&] {
        while (!stop)
        {
            record.SetProgress(0.5f);
            record.NotifyProgressChanged();
            record.SetState(CKInstallStatus::Downloading);
            record.SetText(L"C:\\somewhere\\package.msi");
            record.NotifyStateChanged();
            Sleep(2);
        }
    });
    int late = 0, stillRunning = 0;
    // Many short-lived clients, each removed at a slightly different point of the notifier's cycle
    // because the sleep varies from 0 to 3 ms. Every seventh, 43 in all, also removes itself from
    // within its callback.
    for (int i = 0; i < 300; ++i)
    {
        auto client = std::make_unique<GuardedClient>();
        client->removeItself = i % 7 == 0;
        record.AddClient(client.get());
        record.AddClient(client.get());
        Sleep(DWORD(i % 4));
        // Must return only when no call to this client is running on the other thread. That
        // includes a client that has already removed itself: it is no longer listed, but its
        // callback may not have returned yet.
        record.RemoveClient(client.get());
        // Set only after the removal has returned, so a call that began before then is not counted
        // as late.
        client->removed = true;
        stillRunning += client->running != 0;
        late += client->lateCalls;
        client.reset(); // a dialog destroys itself right after removing itself
    }
    stop = true;
    notifier.join();
    EXPECT_EQ(stillRunning, 0);
    EXPECT_EQ(late, 0);
    EXPECT_EQ(steady.lateCalls, 0);
    // The steady client is declared after the record and destroyed before it, so it is taken off
    // the list first.
    record.RemoveClient(&steady);
}
