#pragma once
#include "KCommandLine.h"
#include "KSkinStrings.h"
#include "KStartupOptions.h"
#include "KStartupSequence.h"
#include "KStartupWindows.h"
#include <functional>
#include <string>

// The process: the skin's texts, the command line, and the one run it asks for.
class CKInstallerApp
{
public:
    // A plain message box without owner; tests put their own in.
    using MessageBoxFn = std::function<void(const std::wstring& text, const std::wstring& caption)>;
    // Where the validator's report and problems go besides the log (a console).
    using ConsoleFn = std::function<void(const std::wstring& text)>;

    // The identity the logger uses: its registry key is named after it.
    static constexpr const wchar_t* ApplicationName = L"Valdor Software Installer";
    static constexpr const wchar_t* ApplicationVersion = L"2.0.175";

    CKInstallerApp();

    // Returns the exit code; never throws.
    int Run(const std::wstring& commandTail);

    void SetMessageBox(MessageBoxFn show) { m_messageBox = std::move(show); }
    void SetConsole(ConsoleFn write) { m_console = std::move(write); }
    // The windows and platform answers of the interactive start-up.
    void SetStartupWindows(CKStartupWindows windows) { m_windows = std::move(windows); }
    void SetStartupPlatform(CKStartupSequence::Platform platform) { m_platform = std::move(platform); }

    const StartupOptions& GetOptions() const { return m_options; }
    const CKSkinStrings& GetSkin() const { return m_skin; }
    const std::wstring& GetBaseDirectory() const { return m_baseDirectory; }
    // "<ids-app-name> <version of the running program>".
    std::wstring GetUsageCaption() const;

    int RunValidator(const std::wstring& option);
    int RunClear();
    int RunStartupSequence(StartupStep step);

private:
    // "/log FILE": the file takes the run's log from its first line.
    void RedirectLog(const std::wstring& commandTail);

    std::wstring m_baseDirectory;
    CKSkinStrings m_skin;
    StartupOptions m_options;
    MessageBoxFn m_messageBox;
    ConsoleFn m_console;
    CKStartupWindows m_windows;
    CKStartupSequence::Platform m_platform;
};

// Writes to the console of the parent process, when it has one, or to a redirected standard
// output; does nothing otherwise.
void KWriteToParentConsole(const std::wstring& text);
