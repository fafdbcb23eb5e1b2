/*
 * Runs the process from command tail to exit code. The log is redirected first, then the command
 * line is parsed and the skin loaded, each in its own try block so that one failing does not
 * prevent the other. After that the parsed run is carried out: validation and clearing return
 * their own exit code, and everything else enters the start-up sequence. An early failure does not
 * end the process but moves the step at which that sequence is entered.
 */
#include "KInstallerApp.h"
#include "KConfigValidator.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KLog.h"
#include "KLogging.h"
#include "KMethodGuard.h"
#include "KUpdateUtilities.h"
#include "KVersionHelper.h"
#include "KXmlText.h"
#include <windows.h>

// Real windows and platform answers are the defaults; the setters replace them and must be called
// before Run to have an effect on it.
CKInstallerApp::CKInstallerApp()
    : m_messageBox([](const std::wstring& text, const std::wstring& caption) {
          ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
      }),
      m_windows(CKStartupWindows::Defaults()), m_platform(CKStartupSequence::SystemPlatform())
{
}

int CKInstallerApp::Run(const std::wstring& commandTail)
{
    // Has to come before the parsing, whose errors would otherwise be written to the usual log.
    RedirectLog(commandTail);
    CKCommandLine::Result parsed;
    StartupStep entry = StartupStep::First;
    // The command line first: a run that cannot read its skin still knows that it is unattended.
    try
    {
        KMETHOD_BEGIN(L"CKInstallerApp::Run")
        m_baseDirectory = CKFileUtilities::GetCurrentDirectoryW();
        parsed = CKCommandLine::Parse(commandTail, m_options);
        KMETHOD_END
    }
    catch (CKException& e)
    {
        Log(KLOG_ERROR, L"%s", e.GetFullDescription().c_str());
        // Options read before the failure stay in m_options, but the run falls back to the
        // interactive one, so a half-read line never starts a validation or a clearing.
        parsed = CKCommandLine::Result();
        entry = StartupStep::GraphicsLibrary;
        // A switch without its value: an unattended run must not guess what was meant.
        if (m_options.quiet && m_options.invalidArgument.empty())
        {
            // The whole tail is reported, as the exception leaves no single token to name. An
            // argument already found invalid is more exact and is kept.
            m_options.showUsage = true;
            m_options.invalidArgument = commandTail;
        }
    }
    try
    {
        KMETHOD_BEGIN(L"CKInstallerApp::Run")
        m_skin.Load(m_baseDirectory);
        KMETHOD_END
    }
    catch (CKException& e)
    {
        // The chosen run is left alone here: a validation or clearing still goes ahead without the
        // skin.
        Log(KLOG_ERROR, L"%s", e.GetFullDescription().c_str());
        entry = StartupStep::GraphicsLibrary;
    }

    try
    {
        switch (parsed.run)
        {
        case StartupRun::Validate:
            return RunValidator(parsed.validateOption);
        case StartupRun::Clear:
            return RunClear();
        case StartupRun::Interactive:
            break;
        }
    }
    catch (CKException& e)
    {
        // A validator that could not finish: the start-up goes on as after any early error.
        Log(KLOG_ERROR, L"%s", e.GetFullDescription().c_str());
        entry = StartupStep::GraphicsLibrary;
    }
    // Reached by interactive runs and by validations that raised. The entry step is First only
    // when nothing failed on the way.
    return RunStartupSequence(entry);
}

void CKInstallerApp::RedirectLog(const std::wstring& commandTail)
{
    KLOGGED_BEGIN(L"CKInstallerApp::RedirectLog")
    std::wstring file = CKCommandLine::FindLogFile(commandTail);
    if (file.empty())
        return;
    // A relative name is resolved against the current directory at this moment, so a later change
    // of directory does not move the log.
    file = CKFileUtilities::MakeAbsolutePath(CKFileUtilities::GetCurrentDirectoryW(), file);
    CKLogging::SetFileOverride(file, KLOG_INFO);
    Log(KLOG_INFO, L"%s %s: %s\n", ApplicationName, ApplicationVersion, commandTail.c_str());
    KLOGGED_END
}

std::wstring CKInstallerApp::GetUsageCaption() const
{
    KMETHOD_BEGIN(L"CKInstallerApp::GetUsageCaption")
    return KFormat(L"%s %s", m_skin.GetText(L"ids-app-name").c_str(),
                   CKVersionHelper::GetRunningExeVersion().c_str());
    KMETHOD_END
}

int CKInstallerApp::RunValidator(const std::wstring& option)
{
    KMETHOD_BEGIN(L"CKInstallerApp::RunValidator")
    CKConfigValidator validator([this](const std::wstring& problem) {
        // The console is optional, and the test is made at each call because an empty function
        // object would throw.
        if (m_console)
            m_console(problem + L"\n");
    });
    const int errors = validator.ValidateConfig(L"SetupConfig.xml");
    if (m_console)
        m_console(validator.GetReport());
    // The exit code is 0 without errors and 1 with any number of them; three errors still give 1.
    if (errors < 1)
        return 0;
    const std::wstring summary = KFormat(L"%d errors found. \n\nCheck the event-log for details.", errors);
    // "/s" drops only the message box. The report has gone to the console by then, and the exit
    // code is the same.
    if (!KXmlText::EqualsNoCase(option, L"/s"))
        m_messageBox(summary, L"Validation failed.");
    return 1;
    KMETHOD_END
}

// Returns 0 even when the removal raised, so the exit code does not tell whether anything was left
// behind.
int CKInstallerApp::RunClear()
{
    KLOGGED_BEGIN(L"CKInstallerApp::RunClear")
    Log(KLOG_DEBUG, L"Clearing the update settings.\n");
    try
    {
        CKUpdateUtilities::RemoveUpdateManagerSettings();
    }
    catch (CKException& e)
    {
        // What could not be removed is in the log; clearing has no other way to answer.
        Log(KLOG_ERROR, L"%s", e.GetFullDescription().c_str());
    }
    KLOGGED_END
    return 0;
}

int CKInstallerApp::RunStartupSequence(StartupStep step)
{
    // The sequence lives only for this call and works with this object's skin and options, so both
    // must be ready by now.
    CKStartupSequence sequence(m_skin, m_options, m_baseDirectory, m_windows, m_platform, m_messageBox);
    return sequence.Run(step);
}

void KWriteToParentConsole(const std::wstring& text)
{
    // Runs once, at the first call, and the handle is then kept for the life of the process. The
    // standard output is tried only when the parent's console could not be attached or opened.
    static HANDLE out = [] {
        if (::AttachConsole(ATTACH_PARENT_PROCESS))
        {
            HANDLE console =
                ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
            if (console != INVALID_HANDLE_VALUE)
                return console;
        }
        HANDLE std = ::GetStdHandle(STD_OUTPUT_HANDLE);
        // A process without a standard output gets null here; folding it into the invalid value
        // leaves one case to test below.
        return std == nullptr ? INVALID_HANDLE_VALUE : std;
    }();
    if (out == INVALID_HANDLE_VALUE || text.empty())
        return;
    DWORD written = 0;
    // Character devices other than a console, such as NUL, also pass the type test. The console
    // write fails for them and the code falls through to the byte output.
    if (::GetFileType(out) == FILE_TYPE_CHAR &&
        ::WriteConsoleW(out, text.data(), DWORD(text.size()), &written, nullptr))
        return;
    // A pipe or a file: UTF-8 with line ends as the platform writes them.
    std::wstring crlf;
    for (wchar_t c : text)
        crlf += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
    const std::string bytes = KWideToUtf8(crlf);
    ::WriteFile(out, bytes.data(), DWORD(bytes.size()), &written, nullptr);
}
