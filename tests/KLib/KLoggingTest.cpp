/*
 * Tests the logging library from its single targets up to whole processes. The file and event log
 * targets run inside this process, while the process-wide logger is exercised in child writers,
 * which start without any earlier state. Tests of the fixture store settings in the registry under
 * a name of their own, run the writer and read back its log file, exit code or captured reports.
 * Settings and environment variables must therefore be in place before a child starts. What a
 * target reports about its own failures in this process is collected in one shared list,
 * g_reports.
 */
#include "KEventLog.h"
#include "KException.h"
#include "KFileLog.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KLogging.h"
#include "KProcess.h"
#include "KRegistry.h"
#include "KTestSupport.h"
#include "KTestText.h"
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <vector>

using ktest::Quote;

namespace
{
const DWORD kHangGuard = 120 * 1000;

std::wstring Writer()
{
    return KTEST_BUILT("tests/KLib/KLogWriter.exe");
}

// A test-unique application: its logging key and its event source are removed afterwards.
class LoggingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name keep parallel runs apart. The name is widened character by
        // character, which is right for the ASCII identifiers of tests.
        m_app = L"KLogTest " + std::to_wstring(::GetCurrentProcessId()) + L" " +
                std::wstring(info->name(), info->name() + strlen(info->name()));
        Cleanup();
    }
    void TearDown() override { Cleanup(); }
    void Cleanup()
    {
        try
        {
            for (const auto& key : {CKLogConfig::RegistryKey(m_app), CKEventLog::SourceKey(m_app)})
                if (CKRegistry::Exists(key))
                    CKRegistry::DeleteRecursively(key);
        }
        catch (CKException& e)
        {
            ADD_FAILURE() << KWideToUtf8(e.GetFullDescription());
        }
    }
    std::wstring Key() const { return CKLogConfig::RegistryKey(m_app); }
    void RunTwoWriters(DWORD maxSize, std::map<std::wstring, std::vector<int>>& numbers);
    static const int kLines = 2000;

    // Runs the writer to its end; its exit code.
    DWORD RunWriter(const std::wstring& parameters)
    {
        CKProcess p;
        p.Run(L"\"" + Writer() + L"\"", parameters, L"");
        // Not ASSERT: gtest's fatal checks return without a value and so need a void function.
        // After a timeout the exit code is still read.
        EXPECT_EQ(::WaitForSingleObject(p.GetProcessHandle(), kHangGuard), WAIT_OBJECT_0);
        return p.GetExitCode();
    }

    std::wstring m_app;
};

// The lines of a UTF-16LE log file with its mark, split at "\r\n"; fails unless the file ends with one.
std::vector<std::wstring> ReadLogLines(const std::wstring& path)
{
    const std::string bytes = ktest::ReadBytes(path);
    std::vector<std::wstring> lines;
    // The length is tested first, since a shorter file has no mark to look at, and an odd one ends
    // in half a character. The casts matter because a plain char may be signed, and 0xFF would
    // then compare as -1.
    if (bytes.size() < 2 || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xFE || bytes.size() % 2)
    {
        ADD_FAILURE() << "no UTF-16LE log file with its mark";
        return lines;
    }
    std::wstring text((bytes.size() - 2) / 2, L'\0');
    memcpy(&text[0], bytes.data() + 2, bytes.size() - 2);
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t end = text.find(L"\r\n", pos);
        if (end == std::wstring::npos)
        {
            ADD_FAILURE() << "log file ends inside a line";
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        // Steps over both break characters: in a\r\nb\r\n the lines start at 0 and 3 and the loop
        // ends at 6. Two breaks in a row give an empty line.
        pos = end + 2;
    }
    return lines;
}

// Putting the breaks back gives the file's exact text without its mark, because ReadLogLines
// accepts only lines ended by one. Breaks inside a message can so be compared literally.
std::wstring ReadLogText(const std::wstring& path)
{
    std::wstring text;
    for (const auto& line : ReadLogLines(path))
        text += line + L"\r\n";
    return text;
}

// What the logger reports about itself while a scope lasts.
std::vector<std::wstring> g_reports;
void Record(const wchar_t* text)
{
    g_reports.push_back(text);
}
class CaptureReports
{
public:
    // Cleared on entry rather than on exit, so the reports can still be read after the scope.
    // There is one list for the process, so scopes must not overlap.
    CaptureReports() : m_previous(CKLogging::SetDebugOutput(Record)) { g_reports.clear(); }
    ~CaptureReports() { CKLogging::SetDebugOutput(m_previous); }

private:
    CKLogging::DebugOutputFn m_previous;
};

// Reports a writer sent to its capture file (separated by 0x1E).
std::vector<std::wstring> ReadCapture(const std::wstring& path)
{
    std::vector<std::wstring> reports;
    if (!CKFileUtilities::FileExists(path))
        return reports;
    const std::string bytes = ktest::ReadBytes(path);
    std::wstring text(bytes.size() / 2, L'\0');
    memcpy(&text[0], bytes.data(), text.size() * 2);
    size_t pos = 0, end;
    // The separator ends a report rather than standing between two, so text after the last one is
    // dropped.
    while ((end = text.find(L'\x1e', pos)) != std::wstring::npos)
    {
        reports.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return reports;
}

// The default maximum of 0x100000 bytes, 1 MiB, is far beyond what these tests write, so a file
// rotates only where a test passes a smaller one.
std::unique_ptr<CKFileLog> MakeFileLog(const std::wstring& path, int level, int32_t maxSize = 0x100000)
{
    CKLogConfig config;
    config.fileLogLevel = level;
    config.logFile = path;
    config.maxFileSize = maxSize;
    auto log = std::make_unique<CKFileLog>();
    log->SetConfig(config);
    log->Init();
    return log;
}

// Sets an environment variable for the scope (children started meanwhile inherit it).
class ScopedEnv
{
public:
    // Keeps the pointer, not a copy of the name, so the name must outlive the object; callers pass
    // literals.
    ScopedEnv(const wchar_t* name, const std::wstring& value) : m_name(name)
    {
        wchar_t buf[32768];
        DWORD n = ::GetEnvironmentVariableW(name, buf, 32768);
        // The call returns 0 for a missing variable and the needed size for a buffer too small;
        // only a value in between was really read.
        m_had = n > 0 && n < 32768;
        if (m_had)
            m_old.assign(buf, n);
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    // A null value removes the variable, which restores the state of one that was not set before.
    ~ScopedEnv() { ::SetEnvironmentVariableW(m_name, m_had ? m_old.c_str() : nullptr); }

private:
    const wchar_t* m_name;
    std::wstring m_old;
    bool m_had = false;
};
} // namespace

// --- The file target ---

TEST(KFileLog, LineLayoutWithThePaddedLevelColumn)
{
    struct Case
    {
        int level;
        // Names are padded to ten characters, the length of STACKTRACE, so that the columns line
        // up.
        std::wstring column;
    } cases[] = {
        {KLOG_ERROR, L"[ERROR     ]"}, {KLOG_WARNING, L"[WARNING   ]"},    {KLOG_INFO, L"[INFO      ]"},
        {KLOG_DEBUG, L"[DEBUG     ]"}, {KLOG_STACKTRACE, L"[STACKTRACE]"},
    };
    ktest::TempDir dir;
    auto log = MakeFileLog(dir / L"app.log", KLOG_STACKTRACE);
    for (const auto& c : cases)
        log->Log(c.level, L"message " + std::to_wstring(c.level));
    const auto lines = ReadLogLines(dir / L"app.log");
    ASSERT_EQ(lines.size(), std::size(cases));
    const std::wstring tid = std::to_wstring(::GetCurrentThreadId());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::wstring tail =
            L" " + cases[i].column + L" TID:" + tid + L" : message " + std::to_wstring(cases[i].level);
        // Stops before the subtraction below, which would wrap round for a line shorter than the
        // tail.
        ASSERT_GT(lines[i].size(), tail.size()) << i;
        EXPECT_EQ(lines[i].substr(lines[i].size() - tail.size()), tail) << i;
        // Something of a date and a time comes first.
        EXPECT_TRUE(std::regex_search(lines[i].substr(0, lines[i].size() - tail.size()),
                                      std::wregex(L"^\\S.*\\d.*\\d+:\\d\\d")))
            << i;
    }
}

TEST(KFileLog, LevelNamesOutsideTheTableAreNumbers)
{
    EXPECT_EQ(CKFileLog::LevelName(KLOG_NONE), L"NONE");
    // NONE is in the table; 7 and -1 are not and come out as plain digits instead of failing.
    EXPECT_EQ(CKFileLog::LevelName(7), L"7");
    EXPECT_EQ(CKFileLog::LevelName(-1), L"-1");
}

TEST(KFileLog, EveryLineEndBecomesCrLf)
{
    // A pair \r\n is one break, while \n\r is two. So a\r\r\n holds two, a lone \r and a pair, and
    // the end of the entry adds the third.
    struct Case
    {
        std::wstring message;
        std::wstring written; // after " : "
    } cases[] = {
        {L"plain", L"plain\r\n"},
        {L"a\nb", L"a\r\nb\r\n"},
        {L"a\rb", L"a\r\nb\r\n"},
        {L"a\r\nb", L"a\r\nb\r\n"},
        {L"ends with a break\n", L"ends with a break\r\n\r\n"},
        {L"a\n\rb", L"a\r\n\r\nb\r\n"},
        {L"a\r\r\n", L"a\r\n\r\n\r\n"},
    };
    for (const auto& c : cases)
    {
        ktest::TempDir dir;
        MakeFileLog(dir / L"app.log", KLOG_INFO)->Log(KLOG_ERROR, c.message);
        const std::wstring text = ReadLogText(dir / L"app.log");
        const size_t sep = text.find(L" : ");
        ASSERT_NE(sep, std::wstring::npos);
        EXPECT_EQ(text.substr(sep + 3), c.written) << testing::PrintToString(KWideToUtf8(c.message));
    }
}

TEST(KFileLog, OnlyLevelsUpToTheFileLevelAreWritten)
{
    ktest::TempDir dir;
    auto log = MakeFileLog(dir / L"app.log", KLOG_WARNING);
    log->Log(KLOG_INFO, L"info");
    // A refused message must not even create the file: it appears with the first one written.
    EXPECT_FALSE(CKFileUtilities::FileExists(dir / L"app.log"));
    log->Log(KLOG_WARNING, L"warning");
    log->Log(KLOG_DEBUG, L"debug");
    const auto lines = ReadLogLines(dir / L"app.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"warning"), std::wstring::npos);
    EXPECT_FALSE(log->IsDebuggingLevel());
    // Debugging needs both the DEBUG level and a file name; either alone gives false.
    EXPECT_TRUE(MakeFileLog(dir / L"app.log", KLOG_DEBUG)->IsDebuggingLevel());
    // Without a file nothing is taken at any level.
    EXPECT_FALSE(MakeFileLog(L"", KLOG_STACKTRACE)->IsDebuggingLevel());
}

TEST(KFileLog, RotatedNames)
{
    // The suffix goes before the last dot of the file name. A dot in a folder name, as in Logs.d,
    // does not count, and without an extension the suffix ends the name.
    struct Case
    {
        std::wstring path, rotated;
    } cases[] = {
        {L"C:\\Logs\\install.log", L"C:\\Logs\\install_old.log"},
        {L"C:\\Logs\\install", L"C:\\Logs\\install_old"},
        {L"C:\\Logs.d\\install", L"C:\\Logs.d\\install_old"},
        {L"C:\\Logs\\install.tar.log", L"C:\\Logs\\install.tar_old.log"},
        {L"install.log", L"install_old.log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CKFileLog::RotatedName(c.path), c.rotated);
}

TEST(KFileLog, GrownPastTheMaximumTheFileMovesToOldReplacingAnOlderOne)
{
    ktest::TempDir dir;
    const std::wstring path = dir / L"install.log", old = dir / L"install_old.log";
    ktest::WriteBytes(old, "stale");
    {
        MakeFileLog(path, KLOG_INFO)->Log(KLOG_INFO, L"first");
    }
    // Exactly at the maximum: not yet moved.
    const int32_t max = int32_t(CKFileUtilities::GetFileSize(path));
    auto log = MakeFileLog(path, KLOG_INFO, max);
    // The size is checked before a write, and only more than the maximum moves the file. With the
    // maximum equal to the size after the first line, the second line still joins it; the file is
    // then too large, and the third line finds it moved away.
    log->Log(KLOG_INFO, L"second");
    EXPECT_EQ(ktest::ReadBytes(old), "stale");
    log->Log(KLOG_INFO, L"third");
    const auto oldLines = ReadLogLines(old);
    ASSERT_EQ(oldLines.size(), 2u);
    EXPECT_NE(oldLines[0].find(L" : first"), std::wstring::npos);
    EXPECT_NE(oldLines[1].find(L" : second"), std::wstring::npos);
    const auto lines = ReadLogLines(path); // a new file with its own mark
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L" : third"), std::wstring::npos);
}

TEST(KFileLog, AFolderThatCannotBeWrittenLosesTheMessageQuietly)
{
    ktest::TempDir dir;
    ktest::WriteBytes(dir / L"blocker", "a file where a folder should be");
    // A file stands where a folder is needed, so creating the path fails for every account,
    // administrators included.
    const std::wstring path = dir / L"blocker\\logs\\app.log";
    CaptureReports capture;
    auto log = MakeFileLog(path, KLOG_INFO);
    EXPECT_NO_THROW(log->Log(KLOG_ERROR, L"lost"));
    EXPECT_FALSE(CKFileUtilities::FileExists(path));
    ASSERT_EQ(g_reports.size(), 1u);
    const std::wstring prefix = L"Error in logging function CKFileLog::Log : \n";
    EXPECT_EQ(g_reports[0].substr(0, prefix.size()), prefix);
    EXPECT_NE(g_reports[0].find(L"Stack trace:"), std::wstring::npos);
    EXPECT_NE(g_reports[0].find(L"CKFileLog::Log"), std::wstring::npos);
}

// --- The event log target ---

TEST(KEventLog, EventTypePerLevel)
{
    // Windows has no types for the finer levels, so all but error and warning, NONE among them,
    // become information.
    struct Case
    {
        int level;
        WORD type;
    } cases[] = {
        {KLOG_ERROR, EVENTLOG_ERROR_TYPE},
        {KLOG_WARNING, EVENTLOG_WARNING_TYPE},
        {KLOG_INFO, EVENTLOG_INFORMATION_TYPE},
        {KLOG_DEBUG, EVENTLOG_INFORMATION_TYPE},
        {KLOG_STACKTRACE, EVENTLOG_INFORMATION_TYPE},
        {KLOG_NONE, EVENTLOG_INFORMATION_TYPE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CKEventLog::EventType(c.level), c.type) << c.level;
}

TEST(KEventLog, EventTextNamesTheApplicationAndTheLibrary)
{
    CKLogConfig config;
    config.applicationName = L"Valdor Software Installer";
    config.applicationVersion = L"2.0.175";
    EXPECT_EQ(CKEventLog::EventText(config, L"Disk 100% full"),
              L"Valdor Software Installer 2.0.175 (KLib 0.7.371)\n\nDisk 100% full");
}

TEST_F(LoggingTest, EventSourceRegistersItsMessageModule)
{
    ktest::TempDir dir;
    CaptureReports capture;
    {
        // Both variables point at the test's folder, because the Windows temp path is taken from
        // TMP first and TEMP next; the message module is written there.
        ScopedEnv tmp(L"TMP", dir.Path());
        ScopedEnv temp(L"TEMP", dir.Path());
        CKLogConfig config;
        config.applicationName = m_app;
        CKEventLog log;
        // Init registers the source under the configured name, so the configuration comes first.
        log.SetConfig(config);
        log.Init();
        EXPECT_TRUE(log.HasEventSource());
        log.Log(KLOG_ERROR, L"an error");
        log.Log(KLOG_INFO, L"above the event log level");
    }
    EXPECT_TRUE(g_reports.empty()) << KWideToUtf8(g_reports.empty() ? L"" : g_reports[0]);

    const std::wstring module = dir / L"KEventMessages.dll";
    // The temp folder may be given in its short 8.3 form; the registry must hold the long one.
    EXPECT_EQ(CKRegistry::GetStringValue(CKEventLog::SourceKey(m_app), L"EventMessageFile"),
              CKFileUtilities::GetLongFilePath(dir.Path()) + L"\\KEventMessages.dll");
    // 7 is error 1, warning 2 and information 4 together, the three types the library sends.
    EXPECT_EQ(CKRegistry::GetDWORDValue(CKEventLog::SourceKey(m_app), L"TypesSupported", 0, true), 7u);
    EXPECT_EQ(ktest::ReadBytes(module),
              ktest::ReadBytes(KTEST_BUILT("KLib/eventmessages/KEventMessages.dll")));

    // The event viewer's view of an event: message 1 in English with the text as its one insertion.
    KModule m(::LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(m.valid());
    // The text holds % signs of its own, even %2; inserted text is not expanded again, so they
    // must come back unchanged.
    const std::wstring text = L"App 1.0 (KLib 0.7.371)\n\n50% done %2";
    // With ARGUMENT_ARRAY the function takes an array of pointer-sized values in place of a
    // va_list, hence the cast in the call.
    DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(text.c_str())};
    wchar_t buf[512] = {};
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, m.get(), 1, 1033,
                               buf, 512, reinterpret_cast<va_list*>(args));
    ASSERT_GT(n, 0u) << ::GetLastError();
    EXPECT_EQ(std::wstring(buf, n), text + L"\r\n");
}

TEST_F(LoggingTest, AnExistingMessageModuleIsKept)
{
    ktest::TempDir dir;
    ktest::WriteBytes(dir / L"KEventMessages.dll", "kept");
    ScopedEnv tmp(L"TMP", dir.Path());
    ScopedEnv temp(L"TEMP", dir.Path());
    CKEventLog::RegisterResources(m_app);
    EXPECT_EQ(ktest::ReadBytes(dir / L"KEventMessages.dll"), "kept");
}

TEST_F(LoggingTest, FailedRegistrationIsReportedAndTheSourceStillOpens)
{
    ktest::TempDir dir;
    ktest::WriteBytes(dir / L"blocker", "x");
    CaptureReports capture;
    {
        // Below a file no folder can exist, so the module cannot be written. That costs one
        // report, but the source opens all the same, as Windows accepts a source name without
        // registry entries.
        ScopedEnv tmp(L"TMP", dir / L"blocker\\temp");
        ScopedEnv temp(L"TEMP", dir / L"blocker\\temp");
        CKLogConfig config;
        config.applicationName = m_app;
        CKEventLog log;
        log.SetConfig(config);
        EXPECT_NO_THROW(log.Init());
        EXPECT_TRUE(log.HasEventSource());
    }
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], L"CKEventLog: Failed to create event source file and registry resources");
}

// --- The process-wide logger, fresh in a child process ---

TEST_F(LoggingTest, FileFromTheRegistryWithVariablesAndTextPassedThroughUnchanged)
{
    ktest::TempDir dir;
    // Set in this process before the start, so that the writer inherits it and can expand the path
    // in the registry.
    ScopedEnv var(L"KLOGTEST_DIR", dir.Path());
    CKRegistry::SetValue(Key(), L"FileLogLevel", DWORD(KLOG_INFO));
    CKRegistry::SetValue(Key(), L"File", L"%KLOGTEST_DIR%\\one\\two\\app.log");
    // Used as a format string, this would change or read arguments that are not there; it has to
    // arrive as it is.
    const std::wstring text = L"100% done, %s %d %% left";
    // Level 3 is INFO and passes, level 4 is DEBUG and does not; the missing folders one and two
    // are made on the way.
    EXPECT_EQ(RunWriter(L"--text " + Quote(m_app) + L" 3 " + Quote(text)), 0u);
    EXPECT_EQ(RunWriter(L"--text " + Quote(m_app) + L" 4 " + Quote(L"debug is above the file level")), 0u);
    const auto lines = ReadLogLines(dir / L"one\\two\\app.log");
    ASSERT_EQ(lines.size(), 1u);
    const std::wstring tail = L"[INFO      ] TID:";
    EXPECT_NE(lines[0].find(tail), std::wstring::npos);
    EXPECT_EQ(lines[0].substr(lines[0].size() - text.size() - 3), L" : " + text);
}

TEST_F(LoggingTest, WithoutAKeyOnlyTheEventLogIsUsed)
{
    ktest::TempDir dir;
    EXPECT_EQ(
        RunWriter(L"--text " + Quote(m_app) + L" 1 " + Quote(L"an error") + L" " + Quote(dir / L"capture")),
        0u);
    // The event source was set up; nothing went wrong and nothing was written anywhere else.
    EXPECT_EQ(CKRegistry::GetDWORDValue(CKEventLog::SourceKey(m_app), L"TypesSupported", 0, true), 7u);
    EXPECT_TRUE(ReadCapture(dir / L"capture").empty());
}

TEST_F(LoggingTest, DebugMessagesAreNotFormattedUnlessATargetTakesThem)
{
    struct Case
    {
        const wchar_t* name;
        DWORD fileLevel, eventLevel;
        bool withFile;
        // The writer's exit code tells how often the message was formatted. A level alone is not
        // enough: DEBUG for a file counts only when a file is named, while the event log needs no
        // more than its level.
        DWORD formatted;
    } cases[] = {
        {L"defaults", 0, 2, false, 0},
        {L"file at INFO", 3, 2, true, 0},
        {L"file at DEBUG without a file", 4, 2, false, 0},
        {L"file at DEBUG", 4, 2, true, 1},
        {L"event log at DEBUG", 0, 4, false, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(KWideToUtf8(c.name));
        ktest::TempDir dir;
        Cleanup();
        CKRegistry::SetValue(Key(), L"FileLogLevel", c.fileLevel);
        CKRegistry::SetValue(Key(), L"EventLogLevel", c.eventLevel);
        if (c.withFile)
            CKRegistry::SetValue(Key(), L"File", dir / L"app.log");
        EXPECT_EQ(RunWriter(L"--debug-probe " + Quote(m_app) + L" " + Quote(dir / L"capture")), c.formatted);
        EXPECT_TRUE(ReadCapture(dir / L"capture").empty());
        if (c.formatted && c.withFile)
        {
            const auto lines = ReadLogLines(dir / L"app.log");
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(L"[DEBUG     ] TID:"), std::wstring::npos);
            EXPECT_NE(lines[0].find(L" : probe text"), std::wstring::npos);
        }
        else
            EXPECT_FALSE(CKFileUtilities::FileExists(dir / L"app.log"));
    }
}

TEST_F(LoggingTest, AnUnwritableLogFolderNeverReachesTheCaller)
{
    ktest::TempDir dir;
    ktest::WriteBytes(dir / L"blocker", "x");
    CKRegistry::SetValue(Key(), L"FileLogLevel", DWORD(KLOG_INFO));
    CKRegistry::SetValue(Key(), L"File", dir / L"blocker\\app.log");
    // The exit code stays 0: the loss is told only in the capture file, in one report that names
    // the path.
    EXPECT_EQ(RunWriter(L"--text " + Quote(m_app) + L" 1 lost " + Quote(dir / L"capture")), 0u);
    const auto reports = ReadCapture(dir / L"capture");
    ASSERT_EQ(reports.size(), 1u);
    const std::wstring prefix = L"Error in logging function CKFileLog::Log : \n";
    EXPECT_EQ(reports[0].substr(0, prefix.size()), prefix);
    EXPECT_NE(reports[0].find(L"blocker\\app.log"), std::wstring::npos);
}

// Two writers log kLines lines each to one file with the given maximum size; the lines of the old and
// the current file, oldest first, each checked to be whole, and per writer its numbers in file order.
void LoggingTest::RunTwoWriters(DWORD maxSize, std::map<std::wstring, std::vector<int>>& numbers)
{
    ktest::TempDir dir;
    const std::wstring path = dir / L"shared.log", old = dir / L"shared_old.log";
    CKRegistry::SetValue(Key(), L"FileLogLevel", DWORD(KLOG_INFO));
    CKRegistry::SetValue(Key(), L"File", path);
    CKRegistry::SetValue(Key(), L"FileMaxSize", maxSize);

    const std::wstring startName = L"KLogTestStart_" + std::to_wstring(::GetCurrentProcessId());
    // One manual-reset event lets both writers go, and one that arrives late still finds it set.
    // It must exist before they start.
    KHandle start(::CreateEventW(nullptr, TRUE, FALSE, startName.c_str()));
    ASSERT_TRUE(start.valid());
    CKProcess a, b;
    const std::wstring count = L" " + std::to_wstring(kLines) + L" ";
    a.Run(Quote(Writer()), L"--lines " + Quote(m_app) + count + L"A " + startName, L"");
    b.Run(Quote(Writer()), L"--lines " + Quote(m_app) + count + L"B " + startName, L"");
    ::SetEvent(start.get());
    ASSERT_EQ(::WaitForSingleObject(a.GetProcessHandle(), kHangGuard), WAIT_OBJECT_0);
    ASSERT_EQ(::WaitForSingleObject(b.GetProcessHandle(), kHangGuard), WAIT_OBJECT_0);
    EXPECT_EQ(a.GetExitCode(), 0u);
    EXPECT_EQ(b.GetExitCode(), 0u);

    // The old file was moved once it had grown past the maximum.
    ASSERT_GT(CKFileUtilities::GetFileSize(old), uint64_t(maxSize));
    std::vector<std::wstring> lines = ReadLogLines(old);
    for (const auto& line : ReadLogLines(path))
        lines.push_back(line);

    // Anchored at both ends, so a line torn or mixed with the other writer's does not match. Five
    // digits hold the numbers up to 1999 with leading zeros.
    const std::wregex shape(L"^\\S.* \\[INFO      \\] TID:(\\d+) : ([AB]) (\\d{5})$");
    std::map<std::wstring, std::wstring> threads;
    for (const auto& line : lines)
    {
        std::wsmatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << KWideToUtf8(line);
        const std::wstring tag = m[2];
        if (threads.count(tag))
        {
            ASSERT_EQ(threads[tag], m[1].str());
        }
        threads[tag] = m[1];
        numbers[tag].push_back(std::stoi(m[3].str()));
    }
}

TEST_F(LoggingTest, TwoProcessesShareOneFileAcrossOneRotation)
{
    // The size of one line, to choose a maximum that the two writers pass exactly once.
    ktest::TempDir dir;
    CKRegistry::SetValue(Key(), L"FileLogLevel", DWORD(KLOG_INFO));
    CKRegistry::SetValue(Key(), L"File", dir / L"probe.log");
    ASSERT_EQ(RunWriter(L"--lines " + Quote(m_app) + L" 1 A"), 0u);
    const uint64_t lineBytes = CKFileUtilities::GetFileSize(dir / L"probe.log") - 2;
    const uint64_t total = 2 * kLines * lineBytes;

    std::map<std::wstring, std::vector<int>> numbers;
    // At 100 bytes a line the total is 400,000 and the maximum 240,000. The file moves after about
    // 2,400 lines, and the 1,600 left stay below the maximum, so no second move overwrites the old
    // file.
    RunTwoWriters(DWORD(total * 6 / 10), numbers);
    // A fatal failure inside RunTwoWriters leaves only that function, so it has to be asked for
    // here.
    if (HasFatalFailure())
        return;
    // Nothing lost: every line of both writers, in order.
    for (const wchar_t* tag : {L"A", L"B"})
    {
        const auto& seq = numbers[tag];
        ASSERT_EQ(seq.size(), size_t(kLines)) << KWideToUtf8(tag);
        for (int i = 0; i < kLines; ++i)
            ASSERT_EQ(seq[size_t(i)], i) << KWideToUtf8(tag);
    }
}

TEST_F(LoggingTest, TwoProcessesShareOneFileAcrossManyRotations)
{
    std::map<std::wstring, std::vector<int>> numbers;
    // Even at 64 bytes a line, the least the pattern allows, 4,000 lines make 256,000 bytes, about
    // five times this maximum; each move overwrites the old file, so early lines are lost.
    RunTwoWriters(48 * 1024, numbers);
    if (HasFatalFailure())
        return;
    // What survives is the end of everything written: per writer, numbers without gaps that end with
    // its last line (a writer that finished early may have been moved out altogether).
    ASSERT_FALSE(numbers.empty());
    for (const auto& [tag, seq] : numbers)
    {
        for (size_t i = 1; i < seq.size(); ++i)
            ASSERT_EQ(seq[i], seq[i - 1] + 1) << KWideToUtf8(tag) << " at " << i;
        // The sequence is not empty here: an entry of the map is made only when a number is added.
        EXPECT_EQ(seq.back(), kLines - 1) << KWideToUtf8(tag);
    }
}

// --- Configuration ---

TEST(KLogging, IdentityStartsAsTheLibraryDefault)
{
    // Holds only while no earlier test in this process has set an identity.
    EXPECT_EQ(CKLogging::GetApplicationName(), L"Valdor software");
    EXPECT_EQ(CKLogging::GetApplicationVersion(), L"");
    CKLogConfig config;
    EXPECT_EQ(config.applicationName, L"Valdor software");
    EXPECT_EQ(config.eventLogLevel, KLOG_WARNING);
    EXPECT_EQ(config.fileLogLevel, KLOG_NONE);
    EXPECT_EQ(config.logFile, L"");
    EXPECT_EQ(config.maxFileSize, 0x100000);
}

TEST_F(LoggingTest, ReadConfigFromTheApplicationsKey)
{
    struct Case
    {
        const wchar_t* name;
        std::map<std::wstring, DWORD> numbers;
        std::wstring file;
        int32_t eventLevel, fileLevel, maxSize;
        std::wstring expectedFile;
    } cases[] = {
        {L"no key", {}, L"", KLOG_WARNING, KLOG_NONE, 0x100000, L""},
        {L"all values",
         {{L"EventLogLevel", 1}, {L"FileLogLevel", 5}, {L"FileMaxSize", 4096}},
         L"%KLOGTEST_VAR%\\x.log",
         1,
         5,
         4096,
         L"C:\\expanded\\x.log"},
        {L"some values", {{L"FileLogLevel", 3}}, L"", KLOG_WARNING, 3, 0x100000, L""},
        // A path too long to be the one meant: only the file target is dropped, the levels still apply.
        {L"path too long",
         {{L"FileLogLevel", 3}, {L"EventLogLevel", 1}},
         L"C:\\" + std::wstring(520, L'x'),
         1,
         3,
         0x100000,
         L""},
    };
    ScopedEnv var(L"KLOGTEST_VAR", L"C:\\expanded");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(KWideToUtf8(c.name));
        Cleanup();
        for (const auto& [name, value] : c.numbers)
            CKRegistry::SetValue(Key(), name, value);
        if (!c.file.empty())
            CKRegistry::SetValue(Key(), L"File", c.file);
        CaptureReports capture;
        CKLogConfig config;
        // The name selects the key that ReadConfig reads, so it is set first; a new object each
        // round starts from the defaults.
        config.applicationName = m_app;
        config.ReadConfig();
        EXPECT_EQ(config.eventLogLevel, c.eventLevel);
        EXPECT_EQ(config.fileLogLevel, c.fileLevel);
        EXPECT_EQ(config.maxFileSize, c.maxSize);
        EXPECT_EQ(config.logFile, c.expectedFile);
        EXPECT_EQ(config.applicationName, m_app);
    }
}
