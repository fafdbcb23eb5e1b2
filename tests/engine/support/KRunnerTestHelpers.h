#pragma once
#include "KTestProcessLog.h"
// Helpers of the setup runner tests: programs from a few attributes, a recording callback, the
// process's log file, and a runner with its internal steps opened up.
#include "KFormat.h"
#include "KInstallStatus.h"
#include "KProgramConfig.h"
#include "KSetupRunner.h"
#include "KTestFixtures.h"
#include "KTestSupport.h"
#include "KTestText.h"
#include "KTestWait.h"
#include "KXmlPath.h"
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ktest
{
// A program with one "setup-prog"; attrs are extra (name, value) pairs of "program" ("p:") or
// "setup-prog" ("s:") or "version-info" ("v:").
inline std::unique_ptr<CKProgramConfig> MakeProgram(const std::wstring& id, const std::wstring& path,
                                                    const std::wstring& type, const std::wstring& argSilent,
                                                    const std::map<std::wstring, std::wstring>& attrs = {},
                                                    ProgramOrigin origin = Media)
{
    std::wstring program, setup, version;
    for (const auto& a : attrs)
    {
        std::wstring text = L" " + a.first.substr(2) + L"=\"" + XmlQuote(a.second) + L"\"";
        (a.first[0] == L'p' ? program : a.first[0] == L's' ? setup : version) += text;
    }
    const std::wstring xml = L"<c><programs><program id=\"" + XmlQuote(id) + L"\" name=\"" + XmlQuote(id) +
                             L"\"" + program + L"><version-info" + version + L"/><setup-prog path=\"" +
                             XmlQuote(path) + L"\" type=\"" + type + L"\" arg-silent=\"" +
                             XmlQuote(argSilent) + L"\"" + setup + L"/></program></programs></c>";
    XmlNode root;
    XmlParseSettings settings;
    root.Load(xml, settings);
    const XmlNode* node = SelectNode(&root, L"programs/program");
    if (!node)
    {
        ADD_FAILURE() << "not a program: " << KWideToUtf8(xml);
        return std::make_unique<CKProgramConfig>(XmlNode(L"program"), L"en-uk", origin, L"");
    }
    return std::make_unique<CKProgramConfig>(*node, L"en-uk", origin, L"http://127.0.0.1/");
}

// An EXE program of the fixture: "<ms> <exit code> [folder]".
inline std::unique_ptr<CKProgramConfig> FixtureProgram(const std::wstring& id, const std::wstring& arguments,
                                                       const std::map<std::wstring, std::wstring>& attrs = {})
{
    // The same arguments in both run modes unless given.
    std::map<std::wstring, std::wstring> all = attrs;
    all.emplace(L"s:arg", arguments);
    return MakeProgram(id, SetupFixture(), L"exe", arguments, all);
}

struct Event
{
    std::wstring kind; // started, ended, progress, canceled
    std::wstring id;
    bool succeeded = false, reboot = false, canceled = false;
    double fraction = 0;
};

// Records every callback; an optional hook runs on the worker thread after each one.
class Recorder : public CKSetupRunner::CKSetupRunnerCallback
{
public:
    std::function<void(const Event&)> hook;

    void OnSetupStarted(const std::wstring& id) override { Add({L"started", id}); }
    void OnSetupEnded(const std::wstring& id, bool succeeded, bool reboot, bool canceled) override
    {
        Add({L"ended", id, succeeded, reboot, canceled});
    }
    void OnSetupProgress(const std::wstring& id, double fraction) override
    {
        Event e{L"progress", id};
        e.fraction = fraction;
        Add(e);
    }
    void OnSetupsCanceled() override { Add({L"canceled", L""}); }

    // Waits until the predicate holds over the events; false after the time limit.
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::minutes(2))
    {
        return WaitUntil(
            [&] {
                std::lock_guard<std::mutex> l(m_mutex);
                return done(m_events);
            },
            timeout);
    }
    bool WaitEnded(size_t count, std::chrono::milliseconds timeout = std::chrono::minutes(2))
    {
        return WaitFor([&](const std::vector<Event>& es) { return Count(es, L"ended") >= count; }, timeout);
    }
    bool WaitCanceled(std::chrono::milliseconds timeout = std::chrono::minutes(2))
    {
        return WaitFor([&](const std::vector<Event>& es) { return Count(es, L"canceled") >= 1; }, timeout);
    }
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_events;
    }
    // The events without the progress reports, as "kind id" and, for ends, "ok"/"failed" and flags.
    std::vector<std::wstring> Summary()
    {
        std::vector<std::wstring> out;
        for (const Event& e : Events())
        {
            if (e.kind == L"progress")
                continue;
            std::wstring line = e.kind + (e.id.empty() ? L"" : L" " + e.id);
            if (e.kind == L"ended")
                line += std::wstring(e.succeeded ? L" ok" : L" failed") + (e.reboot ? L" reboot" : L"") +
                        (e.canceled ? L" canceled" : L"");
            out.push_back(line);
        }
        return out;
    }
    static size_t Count(const std::vector<Event>& events, const std::wstring& kind)
    {
        size_t n = 0;
        for (const Event& e : events)
            n += e.kind == kind;
        return n;
    }

private:
    void Add(const Event& e)
    {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_events.push_back(e);
        }
        if (hook)
            hook(e);
    }
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

// The runner with its internal steps and the test-only settings reachable.
class TestRunner : public CKSetupRunner
{
public:
    using CKSetupRunner::GetCmdLineArguments;
    using CKSetupRunner::ReplaceArgPatterns;
    void SetCancelTimeLimit(double seconds) { m_cancelTimeLimit = seconds; }
    void SetInstalledProductCodes(std::function<std::vector<std::wstring>(const CKProgramConfig&)> f)
    {
        m_installedProductCodes = std::move(f);
    }
    // Sets the silent flag without running anything.
    void SetSilent(bool silent)
    {
        Start(silent, nullptr, false);
        StopInstallation();
    }
};

} // namespace ktest
