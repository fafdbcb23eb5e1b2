/*
 * Runs small fixture setups through the runner and compares what it reports with what they did.
 * Programs are queued with AddProgramConfig, Start sets them going, and a Recorder collects the
 * started, progress, ended and canceled events that the tests wait for before they judge the
 * result. Named events hold a setup open where a test has to act in the middle of it. The tests
 * cover exit codes, arguments, progress, failed launches, cancelling and the reuse of a runner.
 * Success and reboot flags belong to the runner and outlast single programs, so a test that needs
 * fresh ones makes its own runner or calls ClearResults.
 */
#include "KFileUtilities.h"
#include "KHandle.h"
#include "KRunnerTestHelpers.h"
#include "KTestNamedEvent.h"
#include <gtest/gtest.h>

using ktest::Event;
using ktest::FixtureProgram;
using ktest::NamedEvent;
using ktest::Recorder;
using ktest::TestRunner;

namespace
{
using Strings = std::vector<std::wstring>;

// Points the program's install path at base\<instpath> through the program-files variable.
void PlaceInstallPath(CKProgramConfig& program, const std::wstring& base)
{
    const std::wstring parent = CKFileUtilities::GetPathFromFilename(base + L"\\x");
    // Set just for the next call, which takes the base folder from it, and deleted straight after
    // so that later programs don't pick it up. The drive letter comes from the same folder, as
    // SetDesiredInstallDrive would otherwise move the path to another drive.
    SetEnvironmentVariableW(L"ProgramW6432", parent.c_str());
    program.SetDesiredInstallDrive(parent[0]);
    SetEnvironmentVariableW(L"ProgramW6432", nullptr);
}

// Attributes for a 64-bit program with the given folder name; x64 goes with the ProgramW6432
// variable that PlaceInstallPath sets.
std::map<std::wstring, std::wstring> InstallTo(const std::wstring& leaf)
{
    return {{L"p:arch", L"x64"}, {L"p:instpath", leaf}};
}
} // namespace

// Runs one setup per case and checks how its exit code, the run mode and the force-reboot
// attribute together decide the end that is reported.
TEST(CKSetupRunner, ExitCodesAreClassified)
{
    // 3010 asks for a reboot and 1641 does not, unless the program forces one. 1602 and -1 count
    // as cancelled by the user only in a visible run: with silent set, where nobody could have
    // cancelled, the same codes are failures.
    struct Case
    {
        int code;
        bool silent, forceReboot;
        const wchar_t* end; // as the recorder sums it up
    } cases[] = {
        {0, true, false, L"ok"},
        {3010, true, false, L"ok reboot"},
        {1641, true, false, L"ok"},
        {1602, false, false, L"ok canceled"},
        {-1, false, false, L"ok canceled"},
        {1602, true, false, L"failed"},
        {-1, true, false, L"failed"},
        {1603, false, false, L"failed"},
        {13, true, false, L"failed"},
        {0, true, true, L"ok reboot"},
        {1641, false, true, L"ok reboot"},
    };
    for (const Case& c : cases)
    {
        const std::wstring args = L"0 " + std::to_wstring(c.code);
        const std::wstring id = KFormat(L"exit%d_%d_%d", c.code, int(c.silent), int(c.forceReboot));
        // The line is given twice because a silent run and a visible run read different
        // attributes; this way the setup gets the same exit code to return in both.
        auto program = FixtureProgram(
            id, args, {{L"s:arg", args}, {L"p:force-reboot", c.forceReboot ? L"true" : L"false"}});
        Recorder recorder;
        TestRunner runner;
        runner.AddProgramConfig(program.get(), L"");
        runner.Start(c.silent, &recorder, false);
        ASSERT_TRUE(recorder.WaitEnded(1)) << KWideToUtf8(id);
        runner.StopInstallation();
        EXPECT_EQ(recorder.Summary(), (Strings{L"started " + id, L"ended " + id + L" " + c.end}))
            << KWideToUtf8(id);
        // Anything that begins with "ok" is a success, so "ok canceled" leaves the runner
        // successful too.
        const bool ok = std::wstring(c.end).find(L"ok") == 0;
        EXPECT_EQ(runner.IsSuccesfull(), ok) << KWideToUtf8(id);
        EXPECT_EQ(runner.IsRebootNeeded(), std::wstring(c.end).find(L"reboot") != std::wstring::npos);
        if (!ok)
        {
            // Failures alone are logged with their command line. The code is written as a signed
            // number, so -1 appears as -1.
            EXPECT_NE(ktest::ProcessLogText().find(
                          KFormat(L"Setup failed with exit code %d. Command line used:%s %s", c.code,
                                  ktest::SetupFixture().c_str(), args.c_str())),
                      std::wstring::npos)
                << KWideToUtf8(id);
        }
    }
}

// Checks the argument text alone, without starting a setup: which attribute is taken, how [PATH]
// is filled in, and in which order the other patterns are replaced.
TEST(CKSetupRunner, ArgumentsFromTheRunModeAndThePatterns)
{
    using Patterns = CKProgramConfig::ArgPatterns;
    // A silent run takes s:arg-silent unless s:silent is FALSE. [PATH] is replaced first, wherever
    // it occurs and only in capitals; then each pattern runs once over the result of the one
    // before. So A becomes B and then C, and the Apps inside the inserted path becomes Other, but
    // the [URL] that a replacement brings in itself stays.
    struct Case
    {
        const wchar_t* name;
        bool silentRun;
        std::map<std::wstring, std::wstring> attrs;
        Patterns patterns;
        const wchar_t* expected;
        // True only if [PATH] was filled in; other patterns leave it false.
        bool pathPassed;
    } cases[] = {
        {L"silent",
         true,
         {{L"s:arg-silent", L"/qn INSTALLDIR=[PATH]"}, {L"s:arg", L"/qb"}},
         {},
         L"/qn INSTALLDIR=C:\\Programs\\Apps",
         true},
        {L"interactive run",
         false,
         {{L"s:arg-silent", L"/qn"}, {L"s:arg", L"/qb TARGET=[PATH]"}},
         {},
         L"/qb TARGET=C:\\Programs\\Apps",
         true},
        {L"forced visible",
         true,
         {{L"s:arg-silent", L"/qn"}, {L"s:arg", L"/qb [PATH]"}, {L"s:silent", L"FALSE"}},
         {},
         L"/qb C:\\Programs\\Apps",
         true},
        {L"path twice",
         true,
         {{L"s:arg-silent", L"[PATH] [PATH]x"}},
         {},
         L"C:\\Programs\\Apps C:\\Programs\\Appsx",
         true},
        {L"case-sensitive", true, {{L"s:arg-silent", L"/qn [path]"}}, {}, L"/qn [path]", false},
        {L"other patterns do not count",
         true,
         {{L"s:arg-silent", L"/qn [URL] [LANG]"}},
         {{L"[URL]", L"http://x/[URL]"}, {L"[LANG]", L"de"}},
         L"/qn http://x/[URL] de",
         false},
        {L"patterns in list order",
         true,
         {{L"s:arg-silent", L"A"}},
         {{L"A", L"B"}, {L"B", L"C"}},
         L"C",
         false},
        {L"path before patterns",
         true,
         {{L"s:arg-silent", L"[PATH]"}},
         {{L"Apps", L"Other"}},
         L"C:\\Programs\\Other",
         true},
        {L"empty", true, {}, {{L"[URL]", L"u"}}, L"", false},
    };
    for (const Case& c : cases)
    {
        std::map<std::wstring, std::wstring> attrs = c.attrs;
        attrs[L"p:arch"] = L"x64";
        attrs[L"p:instpath"] = L"Apps";
        // Reading a missing key through [] gives an empty string, which is what the "empty" case
        // needs. The key is then erased because MakeProgram takes the silent arguments as a
        // parameter of their own.
        const std::wstring argSilent = attrs[L"s:arg-silent"];
        attrs.erase(L"s:arg-silent");
        auto program = ktest::MakeProgram(L"args", L"setup.exe", L"exe", argSilent, attrs);
        // The drive letter of the variable is replaced by the desired one: X:\Programs with drive
        // C and the folder Apps gives C:\Programs\Apps.
        SetEnvironmentVariableW(L"ProgramW6432", L"X:\\Programs");
        program->SetDesiredInstallDrive(L'C');
        SetEnvironmentVariableW(L"ProgramW6432", nullptr);
        ASSERT_EQ(program->GetInstallPath(), L"C:\\Programs\\Apps");
        if (!c.patterns.empty())
            program->SetArgPatterns(c.patterns);

        TestRunner runner;
        // Start is not called here, so the run mode has to be set by hand.
        runner.SetSilent(c.silentRun);
        // Starts as the opposite of the expected value, so the check below fails if the call
        // leaves the flag untouched.
        bool passed = !c.pathPassed;
        EXPECT_EQ(runner.GetCmdLineArguments(program.get(), passed), c.expected) << KWideToUtf8(c.name);
        EXPECT_EQ(passed, c.pathPassed) << KWideToUtf8(c.name);
    }
}

// Follows the install path to the setup itself: the marker file appears in the folder only if the
// argument arrived whole, blank included.
TEST(CKSetupRunner, InstallPathReachesTheSetupAndIsRecorded)
{
    ktest::TempDir dir;
    auto with = FixtureProgram(L"withpath", L"0 0 \"[PATH]\"", InstallTo(L"With Path"));
    auto without = FixtureProgram(L"withoutpath", L"0 0", InstallTo(L"Without"));
    PlaceInstallPath(*with, dir.Path());
    PlaceInstallPath(*without, dir.Path());
    // Set beforehand, so the false expected below proves that the run writes the flag and doesn't
    // just leave its initial value.
    without->SetInstallPathPassed(true);
    Recorder recorder;
    TestRunner runner;
    runner.AddProgramConfig(with.get(), L"");
    runner.AddProgramConfig(without.get(), L"");
    runner.Start(true, &recorder, false);
    ASSERT_TRUE(recorder.WaitEnded(2));
    runner.StopInstallation();
    EXPECT_TRUE(CKFileUtilities::FileExists(ktest::Marker(dir / L"With Path")));
    EXPECT_TRUE(with->IsInstallPathPassed());
    EXPECT_FALSE(without->IsInstallPathPassed());
}

// Holds a setup open until enough progress reports have come, then checks every fraction and the
// totals in the log.
TEST(CKSetupRunner, ProgressFractions)
{
    struct Case
    {
        int expectedTicks;
        // 56 reports for 50 expected ticks carry the test past the total, where the fraction has
        // to stay at 1.0. With no expected ticks each report is 1.0 from the first one on.
        size_t reports; // before the setup is let go
    } cases[] = {{50, 56}, {0, 3}};
    for (const Case& c : cases)
    {
        NamedEvent release;
        const std::wstring id = L"ticks" + std::to_wstring(c.expectedTicks);
        auto program = FixtureProgram(id, L"--wait " + release.Name() + L" 0",
                                      {{L"s:ticks", std::to_wstring(c.expectedTicks)}});
        Recorder recorder;
        TestRunner runner;
        runner.AddProgramConfig(program.get(), L"");
        runner.Start(true, &recorder, false);
        // The setup can't exit before release is set, so the wanted number of reports is reached
        // however fast the machine is.
        ASSERT_TRUE(recorder.WaitFor(
            [&](const std::vector<Event>& es) { return Recorder::Count(es, L"progress") >= c.reports; }));
        release.Set();
        ASSERT_TRUE(recorder.WaitEnded(1));
        runner.StopInstallation();

        std::vector<double> fractions;
        for (const Event& e : recorder.Events())
            if (e.kind == L"progress")
            {
                EXPECT_EQ(e.id, id);
                fractions.push_back(e.fraction);
            }
        ASSERT_GE(fractions.size(), c.reports);
        for (size_t i = 0; i < fractions.size(); ++i)
        {
            const size_t tick = i + 1;
            // Reports count from one: of 50 ticks the 25th gives 0.5, the 49th 0.98, and the 50th
            // and later ones 1.0. Testing expectedTicks first also avoids a division by zero.
            const double expected =
                c.expectedTicks && tick < size_t(c.expectedTicks) ? double(tick) / c.expectedTicks : 1.0;
            EXPECT_DOUBLE_EQ(fractions[i], expected) << "tick " << tick;
        }
        if (c.expectedTicks == 50)
        {
            EXPECT_DOUBLE_EQ(fractions[24], 0.5);
        }
        // Unlike the reported fraction, the logged ratio is not capped: 56 ticks of 50 give 1.12.
        // Without an expected number it is 0.
        const double ratio = c.expectedTicks ? double(fractions.size()) / c.expectedTicks : 0.0;
        EXPECT_NE(
            ktest::ProcessLogText().find(KFormat(L"Setup %s finished with %d ticks of %d (%f).", id.c_str(),
                                                 int(fractions.size()), c.expectedTicks, ratio)),
            std::wstring::npos);
    }
}

// A failure and a reboot request stay with the runner while later programs succeed, though each
// program's own end tells only of itself.
TEST(CKSetupRunner, FailureAndRebootAreStickyAcrossPrograms)
{
    auto first = FixtureProgram(L"sticky1", L"0 1603");
    auto second = FixtureProgram(L"sticky2", L"0 3010");
    auto third = FixtureProgram(L"sticky3", L"0 0");
    Recorder recorder;
    TestRunner runner;
    std::vector<std::wstring> seen; // the runner's answers inside OnSetupEnded
    recorder.hook = [&](const Event& e) {
        // Asks the runner from inside the callback, since the answers at that moment matter to a
        // handler that decides what to do after the last setup.
        if (e.kind == L"ended")
            seen.push_back(e.id + (runner.HasInstallsInProgress() ? L" busy" : L" idle") +
                           (runner.IsSuccesfull() ? L" successful" : L"") +
                           (runner.IsRebootNeeded() ? L" reboot" : L""));
    };
    runner.AddProgramConfig(first.get(), L"");
    runner.AddProgramConfig(second.get(), L"");
    runner.AddProgramConfig(third.get(), L"");
    runner.Start(true, &recorder, false);
    ASSERT_TRUE(recorder.WaitEnded(3));
    runner.StopInstallation();
    EXPECT_EQ(recorder.Summary(),
              (Strings{L"started sticky1", L"ended sticky1 failed", L"started sticky2",
                       L"ended sticky2 ok reboot", L"started sticky3", L"ended sticky3 ok"}));
    // The runner is idle already inside the last end, not just after it. "successful" is missing
    // throughout because the first program failed, and "reboot" stays from the second one on.
    EXPECT_EQ(seen, (Strings{L"sticky1 busy", L"sticky2 busy reboot", L"sticky3 idle reboot"}));
    EXPECT_FALSE(runner.IsSuccesfull());
    EXPECT_TRUE(runner.IsRebootNeeded());
    // Every progress report lies between the start and the end of its own program.
    std::wstring running;
    // running is emptied at each end, so a report that came late or before a start would be
    // compared with an empty id and fail.
    for (const Event& e : recorder.Events())
    {
        if (e.kind == L"started")
            running = e.id;
        else if (e.kind == L"ended")
            running.clear();
        else if (e.kind == L"progress")
        {
            EXPECT_EQ(e.id, running);
        }
    }
}

// Four programs fail in different ways before a process exists. Each must end as failed without a
// start, and the queue must go on to the good one.
TEST(CKSetupRunner, SetupsThatCannotStartEndAsFailedAndTheNextFollows)
{
    ktest::TempDir dir;
    const std::wstring notProgram = dir / L"not a program.exe";
    // The file exists and has the right extension, so only the launch itself can fail.
    ktest::WriteBytes(notProgram, "this is text, not a program");
    auto missing = ktest::MakeProgram(L"missing", dir / L"absent setup.exe", L"exe", L"");
    auto badType = ktest::MakeProgram(L"badtype", ktest::SetupFixture(), L"zip", L"0 0");
    // Windows takes at most 32767 characters as a command line; 40000 are too many whatever the
    // path before them.
    auto tooLong = FixtureProgram(L"toolong", L"0 0 " + std::wstring(40000, L'x'));
    auto broken = ktest::MakeProgram(L"broken", notProgram, L"exe", L"");
    auto good = FixtureProgram(L"good", L"0 0");
    Recorder recorder;
    TestRunner runner;
    for (CKProgramConfig* p : {missing.get(), badType.get(), tooLong.get(), broken.get(), good.get()})
        runner.AddProgramConfig(p, L"");
    runner.Start(true, &recorder, false);
    ASSERT_TRUE(recorder.WaitEnded(5));
    runner.StopInstallation();
    EXPECT_EQ(recorder.Summary(),
              (Strings{L"ended missing failed", L"ended badtype failed", L"ended toolong failed",
                       L"ended broken failed", L"started good", L"ended good ok"}));
    EXPECT_FALSE(runner.IsSuccesfull());
    const std::wstring log = ktest::ProcessLogText();
    EXPECT_NE(log.find(L"Some of the installation files could not be found."), std::wstring::npos);
    EXPECT_NE(log.find(dir / L"absent setup.exe"), std::wstring::npos);
    EXPECT_NE(log.find(L"Invalid setup program type, must be \"msi\" of \"exe\""), std::wstring::npos);
    EXPECT_NE(log.find(L"Memory buffer too small."), std::wstring::npos);
    EXPECT_NE(log.find(L"CKSetupRunner::InstallEXE"), std::wstring::npos);
    // The closing log line is written for programs that were not started as well.
    for (const wchar_t* id : {L"missing", L"badtype", L"toolong", L"broken"})
        EXPECT_NE(log.find(KFormat(L"Setup %s finished", id)), std::wstring::npos);
    // The program has no arguments, so the line ends with the blank that separates them from the
    // path.
    EXPECT_NE(log.find(L"Setup failed with exit code 13. Command line used:" + notProgram + L" "),
              std::wstring::npos);
}

// With an empty queue Cancel returns true, as there is no program left to wait for. The cancel is
// still reported, the finished event is set, and a run without programs counts as successful.
TEST(CKSetupRunner, CancelWithNothingQueued)
{
    Recorder recorder;
    TestRunner runner;
    runner.Start(true, &recorder, false);
    EXPECT_TRUE(runner.Cancel());
    ASSERT_TRUE(recorder.WaitCanceled());
    ASSERT_EQ(WaitForSingleObject(runner.GetFinishedEvent(), 60000), WAIT_OBJECT_0);
    EXPECT_EQ(recorder.Summary(), (Strings{L"canceled"}));
    EXPECT_TRUE(runner.IsSuccesfull());
}

// A cancel is remembered by the runner, so a later Start reports it and takes up no program.
TEST(CKSetupRunner, CancelBeforeStartRunsNothing)
{
    auto program = FixtureProgram(L"never", L"0 0");
    Recorder recorder;
    TestRunner runner;
    runner.AddProgramConfig(program.get(), L"");
    EXPECT_FALSE(runner.Cancel());
    runner.Start(true, &recorder, false);
    ASSERT_TRUE(recorder.WaitCanceled());
    EXPECT_EQ(recorder.Summary(), (Strings{L"canceled"}));
    // The cancelled program stays in the queue and counts as unfinished, which also keeps the run
    // from being successful.
    EXPECT_TRUE(runner.HasInstallsInProgress());
    EXPECT_FALSE(runner.IsSuccesfull());
}

// Cancel marks the waiting programs at once but lets the running setup go on. The canceled event
// comes only after that setup has exited and its end was reported.
TEST(CKSetupRunner, CancelDuringASetupWaitsForItsRealEnd)
{
    ktest::TempDir dir;
    NamedEvent release;
    auto running = FixtureProgram(L"running", L"--wait " + release.Name() + L" 1603");
    auto behind1 = FixtureProgram(L"behind1", L"0 0");
    auto behind2 = FixtureProgram(L"behind2", L"0 0");
    CKInstallStatus status1, status2;
    status1.AttachProgramConfig(behind1.get());
    status2.AttachProgramConfig(behind2.get());
    status1.SetState(CKInstallStatus::ToBeInstalled);
    status2.SetState(CKInstallStatus::ToBeInstalled);
    Recorder recorder;
    TestRunner runner;
    for (CKProgramConfig* p : {running.get(), behind1.get(), behind2.get()})
        runner.AddProgramConfig(p, L"");
    runner.Start(true, &recorder, false);
    ASSERT_TRUE(
        recorder.WaitFor([](const std::vector<Event>& es) { return Recorder::Count(es, L"started") == 1; }));
    // Returns false because a setup is still running, without waiting for it: release is not set
    // until later.
    EXPECT_FALSE(runner.Cancel());
    EXPECT_EQ(status1.GetState(), CKInstallStatus::Canceled);
    EXPECT_EQ(status2.GetState(), CKInstallStatus::Canceled);
    // The setup is left alone: nothing ends until it exits by itself.
    Sleep(500);
    EXPECT_EQ(recorder.Summary(), (Strings{L"started running"}));
    release.Set();
    ASSERT_TRUE(recorder.WaitCanceled());
    // The end carries the setup's real exit code, 1603, and comes before the canceled event.
    EXPECT_EQ(recorder.Summary(), (Strings{L"started running", L"ended running failed", L"canceled"}));
    EXPECT_TRUE(runner.HasInstallsInProgress());
    EXPECT_FALSE(runner.IsSuccesfull());
}

// When the time limit passes after a cancel, the runner stops waiting and reports the setup as
// failed, but leaves its process alive.
TEST(CKSetupRunner, ASetupOutlivingTheCancelLimitIsAbandonedNotKilled)
{
    ktest::TempDir dir;
    NamedEvent release;
    auto program = FixtureProgram(L"stuck", L"--wait " + release.Name() + L" 0 \"" + dir.Path() + L"\"");
    Recorder recorder;
    TestRunner runner;
    runner.SetCancelTimeLimit(0.5);
    runner.AddProgramConfig(program.get(), L"");
    runner.Start(true, &recorder, false);
    ASSERT_TRUE(
        recorder.WaitFor([](const std::vector<Event>& es) { return Recorder::Count(es, L"started") == 1; }));
    runner.Cancel();
    ASSERT_TRUE(recorder.WaitCanceled());
    // The setup would return 0, but the runner doesn't wait to learn that and reports 1603 in its
    // place.
    EXPECT_EQ(recorder.Summary(), (Strings{L"started stuck", L"ended stuck failed", L"canceled"}));
    EXPECT_NE(ktest::ProcessLogText().find(L"Setup failed with exit code 1603."), std::wstring::npos);
    // Still alive: released now, it finishes its work.
    release.Set();
    EXPECT_TRUE(ktest::WaitUntil([&] { return CKFileUtilities::FileExists(ktest::Marker(dir.Path())); },
                                 std::chrono::minutes(1)));
}

// Stopping drops both the waiting programs and the one in progress, while the failure seen so far
// remains for the next run.
TEST(CKSetupRunner, StopInstallationForgetsTheQueueAndKeepsTheFlags)
{
    NamedEvent release;
    auto failing = FixtureProgram(L"fails", L"0 1603");
    auto waiting = FixtureProgram(L"waits", L"--wait " + release.Name() + L" 0");
    auto later = FixtureProgram(L"later", L"0 0");
    Recorder recorder;
    TestRunner runner;
    for (CKProgramConfig* p : {failing.get(), waiting.get(), later.get()})
        runner.AddProgramConfig(p, L"");
    runner.Start(true, &recorder, false);
    ASSERT_TRUE(
        recorder.WaitFor([](const std::vector<Event>& es) { return Recorder::Count(es, L"started") == 2; }));
    // Called while the second setup still waits for release, so it has to return without that
    // setup's exit.
    runner.StopInstallation();
    release.Set();
    EXPECT_FALSE(runner.HasInstallsInProgress());
    EXPECT_FALSE(runner.IsSuccesfull()); // the first failure stays
    // A second run of the same runner starts from an empty queue.
    Recorder second;
    // This program was still queued when the first run was stopped. Its single start in the second
    // summary shows that the old entry is gone.
    runner.AddProgramConfig(later.get(), L"");
    runner.Start(false, &second, false);
    ASSERT_TRUE(second.WaitEnded(1));
    EXPECT_EQ(second.Summary(), (Strings{L"started later", L"ended later ok"}));
    // Still false although this run went well, because Start does not reset the flags; that takes
    // ClearResults.
    EXPECT_FALSE(runner.IsSuccesfull());
    EXPECT_FALSE(runner.IsSilent());
}

// Cancels in the gap between Start and the worker's first look at the queue. The first program is
// then treated like the waiting ones and has neither a start nor an end.
TEST(CKSetupRunner, ACancelBeforeTheFirstSetupStartedCancelsThatOneToo)
{
    auto first = FixtureProgram(L"first", L"0 0");
    auto second = FixtureProgram(L"second", L"0 0");
    CKInstallStatus status1, status2;
    status1.AttachProgramConfig(first.get());
    status2.AttachProgramConfig(second.get());
    status1.SetState(CKInstallStatus::Downloaded); // handed over, not yet taken up
    status2.SetState(CKInstallStatus::ToBeInstalled);
    Recorder recorder;
    TestRunner runner;
    runner.AddProgramConfig(first.get(), L"");
    runner.AddProgramConfig(second.get(), L"");
    runner.Start(true, &recorder, false);
    EXPECT_FALSE(runner.Cancel()); // the worker's first look comes a poll interval later
    EXPECT_EQ(status1.GetState(), CKInstallStatus::Canceled);
    // Had the state stayed at Downloaded, a program that won't be run any more could still look
    // busy.
    EXPECT_FALSE(status1.IsBusy());
    EXPECT_EQ(status2.GetState(), CKInstallStatus::Canceled);
    ASSERT_TRUE(recorder.WaitCanceled());
    EXPECT_EQ(recorder.Summary(), (Strings{L"canceled"}));
}

// Leaves a failure, a reboot request and a cancel behind on one runner, clears them, and checks
// that the next run shows none of them.
TEST(CKSetupRunner, ClearResultsLetsTheNextRunBeginClean)
{
    auto failing = FixtureProgram(L"fails", L"0 1603");
    auto restart = FixtureProgram(L"restart", L"0 3010");
    auto fine = FixtureProgram(L"fine", L"0 0");
    TestRunner runner;
    {
        // Lives only in this block while the runner goes on, so the test waits for the canceled
        // event, the last one expected, before the recorder is destroyed.
        Recorder recorder;
        runner.AddProgramConfig(failing.get(), L"");
        runner.AddProgramConfig(restart.get(), L"");
        runner.Start(true, &recorder, false);
        ASSERT_TRUE(recorder.WaitEnded(2));
        // True here because both programs have already ended and nothing remains to be cancelled.
        EXPECT_TRUE(runner.Cancel());
        ASSERT_TRUE(recorder.WaitCanceled());
        EXPECT_FALSE(runner.IsSuccesfull());
        EXPECT_TRUE(runner.IsRebootNeeded());
    }
    // Has to come before the next Start: the flags would stay as they are, and the remembered
    // cancel would keep the new program from running.
    runner.ClearResults();
    EXPECT_TRUE(runner.IsSuccesfull());
    EXPECT_FALSE(runner.IsRebootNeeded());
    Recorder recorder;
    runner.AddProgramConfig(fine.get(), L"");
    runner.Start(true, &recorder, false);
    ASSERT_TRUE(recorder.WaitEnded(1)); // the cancel of the first run is gone too
    EXPECT_TRUE(runner.IsSuccesfull());
    EXPECT_FALSE(runner.IsRebootNeeded());
}
