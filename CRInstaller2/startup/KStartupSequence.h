#pragma once
#include "KWindowMessages.h"
#include "KHandle.h"
#include "KLanguageChoice.h"
#include "KSkinStrings.h"
#include "KStartupOptions.h"
#include "KStartupWindows.h"
#include <functional>
#include <memory>
#include <string>
#include <windows.h>

class CKComServerModule;
class CKException;
class CKGdiPlus;
class CKInstallConfig;

// Where the interactive start-up begins: from the start, or at the graphics library after an
// early error (the language choice and the system check are then skipped).
enum class StartupStep
{
    First,
    GraphicsLibrary,
};

// The interactive run of the process: language, system and prerequisite checks, the single
// instance, the shared pictures and fonts, the setup configuration, and the main dialog, whose
// answer becomes the exit code.
class CKStartupSequence
{
public:
    // A plain message box without owner window.
    using MessageBoxFn = std::function<void(const std::wstring& text, const std::wstring& caption)>;

    // The platform's answers; tests put their own in.
    struct Platform
    {
        std::function<OSVERSIONINFOEXW()> osVersion;
        std::function<bool()> isUserAnAdmin;
        // The processor architecture of the system (9 is AMD64).
        std::function<WORD()> nativeArchitecture;
        CKLanguageChoice::Platform locale;
    };
    static Platform SystemPlatform();

    static const wchar_t* const MainWindowClass; // "CRIL Main Window"
    static const wchar_t* const SetupConfigFile; // "SetupConfig.xml"
    static const wchar_t* const DotnetSetupKey;  // the .NET Framework 3.0 setup key
    static const int ExitRestartRequired = 3010;
    // Codes deployment tools know from the platform's installer: another installation is in
    // progress (they retry), and the command line is not valid. Only unattended runs end with them.
    static constexpr int ExitAnotherInstallRunning = 1618;
    static constexpr int ExitInvalidCommandLine = 1639;
    // How long a start waits for the single-instance lock that another start holds while its
    // window is being made.
    static const DWORD InstanceLockLimitMs = 60000;

    CKStartupSequence(CKSkinStrings& skin, StartupOptions& options, const std::wstring& baseDirectory,
                      CKStartupWindows windows, Platform platform, MessageBoxFn messageBox);
    ~CKStartupSequence();
    CKStartupSequence(const CKStartupSequence&) = delete;
    CKStartupSequence& operator=(const CKStartupSequence&) = delete;

    // Returns the exit code: 0, 1 (system too old) or 3010 (restart required); never throws.
    int Run(StartupStep step);

    // Windows XP needs its second service pack; Windows 2000 and older are refused.
    static bool IsSupportedOS(const OSVERSIONINFOEXW& version);
    // The "Version" value of the framework's setup key exists.
    static bool IsDotnetInstalled();
    static std::wstring GetDotnetDownloadURL(WORD nativeArchitecture);
    // The main window class: the dialog class under the program's own name. Registering it again
    // is not an error.
    static void RegisterMainWindowClass();

    CKInstallConfig& GetConfig() { return *m_config; }
    // The languages chosen for the skin's texts and for the configuration.
    const std::wstring& GetSkinLanguage() const { return m_skinLanguage; }
    const std::wstring& GetConfigLanguage() const { return m_configLanguage; }

private:
    class InstanceLock;
    enum class Instance
    {
        First,
        // Another run's window exists.
        Second,
        // The lock could not be taken (in time, or at all).
        Busy,
    };

    void ChooseSkinLanguage();
    bool CheckOperatingSystem();
    void LoadGraphicsLibrary();
    void InitComAndControls();
    void InitModule();
    Instance TakeSingleInstance();
    void PrepareProcess();
    void LoadSetupConfig();
    void ChooseConfigLanguage();
    bool CheckDotnet();
    bool RunMain(bool& restartRequired);
    void ShutDown(bool afterError);
    void ReportError(const CKException& e);
    // A message in the skinned dialog with the active window as owner.
    int ShowMessage(const std::wstring& text, const std::wstring& caption, UINT style);
    CKLanguageChoice Choice() const { return CKLanguageChoice(m_platform.locale); }

    CKSkinStrings& m_skin;
    StartupOptions& m_options;
    std::wstring m_baseDirectory;
    CKStartupWindows m_windows;
    Platform m_platform;
    MessageBoxFn m_messageBox;

    std::wstring m_skinLanguage;
    std::wstring m_configLanguage;
    // Released in the reverse order: the module, COM, the graphics library.
    KModule m_gdiplus;
    std::unique_ptr<CKGdiPlus> m_gdiplusStarted;
    bool m_comInitialized = false;
    std::unique_ptr<CKComServerModule> m_module;
    std::unique_ptr<InstanceLock> m_instanceLock;
    std::unique_ptr<CKInstallConfig> m_config;
};
