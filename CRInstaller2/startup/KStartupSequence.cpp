/*
 * Takes the installer from process start through the main dialog and turns the outcome into an
 * exit code. Run calls the steps in a fixed order: skin language and Windows check, GDI+, COM,
 * module and window class, single instance, skin, setup configuration, its language, and then
 * RunMain. Each step leaves members that later ones rely on. A CKException after the first two
 * steps leads to ReportError and ShutDown. Quiet runs get log entries and exit codes in place of
 * messages.
 */
#include "KStartupSequence.h"
#include "KComServerModule.h"
#include "KCommandLine.h"
#include "KDialogAppeareaceDef.h"
#include "KFileUtilities.h"
#include "KFont.h"
#include "KFormat.h"
#include "KGdiPlus.h"
#include "KInstallConfig.h"
#include "KLanguageCodes.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KMutexLock.h"
#include "KRegistry.h"
#include "KSharedImages.h"
#include "KUpdateIgnoreList.h"
#include "KVersionHelper.h"
#include "KWindowServices.h"
#include "KXmlPath.h"
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

// RegisterMainWindowClass registers this name, and the instance lock looks for a running window by
// it.
const wchar_t* const CKStartupSequence::MainWindowClass = L"CRIL Main Window";
const wchar_t* const CKStartupSequence::SetupConfigFile = L"SetupConfig.xml";
const wchar_t* const CKStartupSequence::DotnetSetupKey =
    L"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\NET Framework Setup\\NDP\\v3.0\\Setup";

namespace
{
const int kPrivateFontId = 228;

// A library of the system folder only: a copy beside the program or in the current folder is
// never loaded in its place.
KModule LoadSystemLibrary(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = {};
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    // When the buffer is too small, GetSystemDirectoryW returns the size it needs and no usable
    // path. The empty module returned then makes the callers throw.
    if (n == 0 || n >= MAX_PATH)
        return KModule();
    return KModule(::LoadLibraryW((std::wstring(folder) + L"\\" + name).c_str()));
}
} // namespace

// The single-instance lock, which knows whether it is still held, so that shutting down after an
// error releases it when the main dialog never did.
class CKStartupSequence::InstanceLock : public CKLock
{
public:
    bool Acquire(HWND& existing)
    {
        existing = nullptr;
        const bool first =
            m_mutex.LockForWindowCreation(MainWindowClass, false, &existing, InstanceLockLimitMs);
        // A found window also counts as held, so the lock must be released in that case too. With
        // neither a first start nor a window, the lock was not obtained.
        m_held = first || existing != nullptr;
        return first;
    }
    bool Lock() override
    {
        m_held = m_mutex.LockFor(InstanceLockLimitMs);
        return m_held;
    }
    void Unlock() override
    {
        // A repeated call does nothing, so ShutDown can call this whether or not the main dialog
        // has released the lock.
        if (m_held)
            m_mutex.Unlock();
        m_held = false;
    }

private:
    CKMutexLock m_mutex;
    bool m_held = false;
};

CKStartupSequence::Platform CKStartupSequence::SystemPlatform()
{
    Platform p;
    p.osVersion = [] { return CKVersionHelper::GetVersion(); };
    p.isUserAnAdmin = [] { return ::IsUserAnAdmin() != FALSE; };
    p.nativeArchitecture = [] { return CKVersionHelper::GetWindowsArchitecture(); };
    p.locale = CKLanguageChoice::SystemPlatform();
    return p;
}

CKStartupSequence::CKStartupSequence(CKSkinStrings& skin, StartupOptions& options,
                                     const std::wstring& baseDirectory, CKStartupWindows windows,
                                     Platform platform, MessageBoxFn messageBox)
    : m_skin(skin), m_options(options), m_baseDirectory(baseDirectory), m_windows(std::move(windows)),
      m_platform(std::move(platform)), m_messageBox(std::move(messageBox)), m_config(new CKInstallConfig())
{
}

CKStartupSequence::~CKStartupSequence()
{
    // After a finished Run this finds nothing left to undo; it matters when Run was not called or
    // was left by an exception.
    ShutDown(true);
}

bool CKStartupSequence::IsSupportedOS(const OSVERSIONINFOEXW& v)
{
    // Version 5.0 is refused, 5.1 needs service pack 2, 5.2 passes, and so does everything from 6
    // up; 4 and below are refused.
    if (v.dwMajorVersion != 5)
        return v.dwMajorVersion > 5;
    return v.dwMinorVersion != 0 && (v.dwMinorVersion != 1 || v.wServicePackMajor >= 2);
}

bool CKStartupSequence::IsDotnetInstalled()
{
    KMETHOD_BEGIN(L"CKStartupSequence::IsDotnetInstalled")
    return CKRegistry::Exists(DotnetSetupKey, std::wstring(L"Version"));
    KMETHOD_END
}

std::wstring CKStartupSequence::GetDotnetDownloadURL(WORD nativeArchitecture)
{
    return nativeArchitecture == PROCESSOR_ARCHITECTURE_AMD64
               ? L"https://go.microsoft.com/fwlink/?LinkID=70849"
               : L"https://go.microsoft.com/fwlink/?LinkID=70848";
}

void CKStartupSequence::RegisterMainWindowClass()
{
    KMETHOD_BEGIN(L"CKStartupSequence::RegisterMainWindowClass")
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    // Starts from the system's dialog class, so windows of the new class keep the dialog procedure
    // and its extra bytes while having a name of their own to be found by.
    if (!::GetClassInfoExW(nullptr, L"#32770", &wc))
        throw K_WIN32_ERROR(KE_NOT_INITIALIZED).AddInfo(L"class", L"#32770");
    // The class data came from the system, but the new class has to belong to this module.
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = MainWindowClass;
    // A class that is registered already is accepted, so a second call in the same process does no
    // harm.
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw K_WIN32_ERROR(KE_NOT_INITIALIZED).AddInfo(L"class", MainWindowClass);
    KMETHOD_END
}

int CKStartupSequence::Run(StartupStep step)
{
    if (m_options.quiet && m_options.showUsage)
    {
        // Nobody would read the usage text: the deployment tool learns of its mistake instead.
        Log(KLOG_ERROR, L"The command line is not valid (\"%s\"); the unattended run ends with %d.\n",
            m_options.invalidArgument.c_str(), ExitInvalidCommandLine);
        return ExitInvalidCommandLine;
    }
    if (step == StartupStep::First)
    {
        // A CKException in these two steps is only logged and the start goes on; a refused Windows
        // version is what ends it here.
        try
        {
            ChooseSkinLanguage();
            if (!CheckOperatingSystem())
                return 1;
        }
        catch (CKException& e)
        {
            Log(KLOG_ERROR, L"%s", e.GetFullDescription().c_str());
        }
    }

    // Declared outside the try block, because it is still read after an exception.
    bool restartRequired = false;
    int result = 0;
    try
    {
        LoadGraphicsLibrary();
        // Decoded while the process is prepared; PrepareProcess takes them, and their errors, from there.
        CKSharedImages::BeginLoad(m_baseDirectory);
        InitComAndControls();
        InitModule();
        if (TakeSingleInstance() != Instance::First)
        {
            // Reached for a second instance and for a busy lock alike. The class objects are not
            // registered yet at this point.
            ShutDown(true);
            return m_options.quiet ? ExitAnotherInstallRunning : 0;
        }
        PrepareProcess();
        LoadSetupConfig();
        ChooseConfigLanguage();
        // When RunMain gives up, only a quiet run ends with 1; an interactive one still ends with
        // 0.
        if (RunMain(restartRequired))
            result = restartRequired ? ExitRestartRequired : 0;
        else
            result = m_options.quiet ? 1 : 0;
        ShutDown(false);
        return result;
    }
    catch (CKException& e)
    {
        ReportError(e);
    }
    ShutDown(true);
    // A restart the main dialog has already asked for outranks the error that followed it.
    if (restartRequired)
        return ExitRestartRequired;
    // Nobody saw the message of an unattended run: its caller learns of the failure this way.
    return m_options.quiet ? 1 : 0;
}

// A numeric language request wins; the textual code is converted only when the number is 0.
void CKStartupSequence::ChooseSkinLanguage()
{
    KMETHOD_BEGIN(L"CKStartupSequence::ChooseSkinLanguage")
    if (m_options.requestedLanguage == 0 && !m_options.requestedLanguageCode.empty())
        m_options.requestedLanguage = LanguageCodeToId(m_options.requestedLanguageCode);
    std::vector<std::wstring> candidates;
    std::vector<XmlNode*> nodes;
    // The languages on offer are those for which the skin has an "ids-ok" string.
    SelectNodes(m_skin.GetStringsNode(), XmlPath(L"string").Where(L"id", L"ids-ok"), nodes);
    for (const XmlNode* node : nodes)
        if (auto lang = node->GetAttributeValue(L"lang"))
            candidates.push_back(*lang);
    m_skinLanguage = Choice().ChooseLanguage(candidates, m_options.requestedLanguage, true);
    m_skin.SetLanguage(m_skinLanguage);
    // Holds until ChooseConfigLanguage replaces it with the language of the setup configuration.
    SetCurrentLanguageId(LanguageCodeToId(m_skinLanguage));
    KMETHOD_END
}

bool CKStartupSequence::CheckOperatingSystem()
{
    KMETHOD_BEGIN(L"CKStartupSequence::CheckOperatingSystem")
    if (IsSupportedOS(m_platform.osVersion()))
        return true;
    // The text comes in the language set by ChooseSkinLanguage, which therefore has to run first.
    const std::wstring text = m_skin.GetText(L"ids-min-os-ver-req");
    Log(KLOG_ERROR, L"%s\n", text.c_str());
    if (!m_options.quiet)
        m_messageBox(text, m_skin.GetText(L"ids-min-os-ver-req-capt"));
    return false;
    KMETHOD_END
}

void CKStartupSequence::LoadGraphicsLibrary()
{
    KMETHOD_BEGIN(L"CKStartupSequence::LoadGraphicsLibrary")
    // Only the system's copy: a "gdiplus.dll" in a folder of the medium would run in this process.
    m_gdiplus = LoadSystemLibrary(L"gdiplus.dll");
    if (!m_gdiplus)
        throw K_WIN32_ERROR(KE_NOT_INITIALIZED).AddInfo(L"library", L"gdiplus.dll");
    // Needs the library loaded above for as long as it lives, so ShutDown drops it before the
    // module.
    m_gdiplusStarted.reset(new CKGdiPlus());
    KMETHOD_END
}

void CKStartupSequence::InitComAndControls()
{
    KMETHOD_BEGIN(L"CKStartupSequence::InitComAndControls")
    const HRESULT hr = ::CoInitialize(nullptr);
    // S_FALSE: already initialised on this thread, which still wants its uninitialise.
    m_comInitialized = SUCCEEDED(hr);
    // RPC_E_CHANGED_MODE means that the thread already runs COM in another mode. The start goes
    // on, and as m_comInitialized stays false, ShutDown does not uninitialise what was not begun
    // here.
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE)
        throw K_WIN32_ERROR_CODE(uint32_t(hr), KE_NOT_INITIALIZED);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    // Loading the library registers the rich edit window class, so this comes before any view that
    // creates such a control.
    static KModule richEdit = LoadSystemLibrary(L"RICHED20.DLL"); // for the life of the process
    if (!richEdit)
        throw K_WIN32_ERROR(KE_NOT_INITIALIZED).AddInfo(L"library", L"RICHED20.DLL");
    KMETHOD_END
}

void CKStartupSequence::InitModule()
{
    KMETHOD_BEGIN(L"CKStartupSequence::InitModule")
    m_module.reset(new CKComServerModule());
    m_module->Init(5000, 1000);
    RegisterMainWindowClass();
    KMETHOD_END
}

// Only First leaves with the lock still held, for the main dialog to use. Second means that a
// running window was found, Busy that the lock timed out or could not be made.
CKStartupSequence::Instance CKStartupSequence::TakeSingleInstance()
{
    KMETHOD_BEGIN(L"CKStartupSequence::TakeSingleInstance")
    m_instanceLock.reset(new InstanceLock());
    HWND existing = nullptr;
    try
    {
        if (m_instanceLock->Acquire(existing))
            return Instance::First;
    }
    catch (CKException& e)
    {
        // Without the lock there is no telling whether another instance is starting: leave it be.
        Log(KLOG_ERROR, L"%s", e.GetFullDescription().c_str());
        Log(KLOG_ERROR, L"The single-instance lock could not be made; the installer does not start.\n");
        return Instance::Busy;
    }
    // Neither the lock nor a window: the other instance is still between taking the lock and
    // showing its window, or is stuck there.
    if (!existing)
    {
        Log(KLOG_ERROR,
            L"Another start of the installer held the single-instance lock for %u s; this one ends.\n",
            unsigned(InstanceLockLimitMs / 1000));
        return Instance::Busy;
    }
    if (m_options.quiet)
        Log(KLOG_ERROR, L"The installer is running already; the unattended run ends with %d.\n",
            ExitAnotherInstallRunning);
    else
    {
        // SendMessageW returns only after the running window has handled the message, so the lock
        // is kept until then.
        Log(KLOG_INFO, L"The installer is running already; its window is brought to the front.\n");
        ::SendMessageW(existing, WM_KBECOME_VISIBLE, 0, 0);
    }
    // Released at once: the next start need not find an abandoned lock.
    m_instanceLock->Unlock();
    return Instance::Second;
    KMETHOD_END
}

void CKStartupSequence::PrepareProcess()
{
    KMETHOD_BEGIN(L"CKStartupSequence::PrepareProcess")
    m_module->RegisterClassObjects();
    CKDialogAppeareaceDef& appearance = m_windows.appearance();
    // Scale and language go in before the skin is read, so that loading can already use them.
    appearance.SetDisplayScale(CKWindowServices::GetDisplayScale());
    appearance.SetLanguage(m_skinLanguage);
    CKDialogSkinXmlConfig& skin = appearance.GetSkin();
    skin.LoadFile(m_baseDirectory);
    skin.LoadSkin(&skin.GetDocument());
    CKSharedImages::Load(m_baseDirectory);
    CKFont::LoadFontsFromExeResources({kPrivateFontId});
    // The hook is optional. It comes last and so finds the skin, the shared images and the private
    // font loaded.
    if (m_windows.prepareWindows)
        m_windows.prepareWindows(appearance);
    KMETHOD_END
}

void CKStartupSequence::LoadSetupConfig()
{
    KMETHOD_BEGIN(L"CKStartupSequence::LoadSetupConfig")
    const std::wstring text = CKInstallConfig::ReadConfigText(SetupConfigFile);
    m_config->LoadBaseConfig(text);
    m_config->AddProgramConfigs(text, Media, true, std::wstring());
    // An uninstaller configuration overrides even a mode that was asked for explicitly; otherwise
    // only an unspecified mode is filled in, with Install.
    if (m_config->IsUninstallerXML())
        m_options.installMode = InstallMode::Uninstall;
    else if (m_options.installMode == InstallMode::Unspecified)
        m_options.installMode = InstallMode::Install;
    KMETHOD_END
}

void CKStartupSequence::ChooseConfigLanguage()
{
    KMETHOD_BEGIN(L"CKStartupSequence::ChooseConfigLanguage")
    const bool uninstall = m_options.installMode == InstallMode::Uninstall;
    // The last argument lets only an uninstall take its language from the registry. An install
    // without a requested language goes by the user's own settings.
    m_configLanguage =
        Choice().ChooseLanguage(m_config->GetLanguages(true), m_options.requestedLanguage, uninstall);
    // RunMain reads this back through GetCurrentLanguageCode and hands it to the main dialog.
    SetCurrentLanguageId(LanguageCodeToId(m_configLanguage));
    m_config->SetLanguage(m_configLanguage);
    m_skin.SetLanguage(m_configLanguage);
    if (m_windows.setUILanguage)
        m_windows.setUILanguage(m_configLanguage, m_options.installMode);
    // Comes after the language switches above, so the fonts are reloaded under the final language.
    m_windows.appearance().GetSkin().ReloadFonts();
    KMETHOD_END
}

bool CKStartupSequence::CheckDotnet()
{
    KMETHOD_BEGIN(L"CKStartupSequence::CheckDotnet")
    // A medium that carries the framework installs it with the other programs.
    if (m_config->GetLatestProgramConfigByID(L"dotnet3"))
        return true;
    // Each turn opens the download page and holds the user at a message while the setup runs, then
    // looks at the registry again. The loop ends when the framework is found or the user declines.
    while (!IsDotnetInstalled())
    {
        if (m_options.quiet)
        {
            Log(KLOG_ERROR, L"The .NET Framework 3.0 is not installed; an unattended run cannot offer it.\n");
            return false;
        }
        if (m_windows.askDotnet(::GetActiveWindow()) != IDOK)
        {
            Log(KLOG_INFO, L"The user declined to install the .NET Framework 3.0.\n");
            return false;
        }
        m_windows.openUrl(GetDotnetDownloadURL(m_platform.nativeArchitecture()));
        ShowMessage(m_skin.GetText(L"ids-run-dotnet-setup"), m_skin.GetText(L"ids-run-dotnet-setup-title"),
                    MB_ICONINFORMATION);
    }
    return true;
    KMETHOD_END
}

// False means that the start was given up or that a quiet run failed. restartRequired is written
// as soon as the main dialog returns, ahead of that failure check.
bool CKStartupSequence::RunMain(bool& restartRequired)
{
    KMETHOD_BEGIN(L"CKStartupSequence::RunMain")
    restartRequired = false;
    // The skin's frame and caption pictures have been decoding since the skin was applied; a
    // broken one fails the start here, before any window shows.
    m_windows.appearance().FinishPictures();
    if (!CheckDotnet())
        return false;
    // Stands before the administrator check, so the usage text can be read without those rights.
    // Run has already turned away a quiet run with this option.
    if (m_options.showUsage)
    {
        const std::wstring caption = KFormat(L"%s %s", m_skin.GetText(L"ids-app-name").c_str(),
                                             CKVersionHelper::GetRunningExeVersion().c_str());
        ShowMessage(CKCommandLine::UsageText, caption, MB_OK);
        return true;
    }
    if (!m_platform.isUserAnAdmin())
    {
        const std::wstring text = m_skin.GetText(L"ids-admin-launch-condition");
        Log(KLOG_ERROR, L"%s\n", text.c_str());
        if (!m_options.quiet)
            ShowMessage(text, L"", MB_OK);
        return false;
    }
    CKUpdateIgnoreList ignoreList;
    ignoreList.Load();
    CKMainDialogStart start{m_options.installMode,
                            GetCurrentLanguageCode(),
                            m_options.quiet,
                            m_options.noRestart,
                            m_options.urlOverride,
                            *m_config,
                            ignoreList,
                            *m_instanceLock,
                            ::GetActiveWindow()};
    bool failed = false;
    // Points to a local, so the dialog must not use it once runMainDialog has returned.
    start.failed = &failed;
    restartRequired = m_windows.runMainDialog(start);
    // A deployment tool must not read a failed unattended run as a success.
    if (failed && m_options.quiet)
    {
        Log(KLOG_ERROR, L"The unattended run did not install everything it was asked to.\n");
        // Run then returns 1, even if the dialog also asked for a restart.
        return false;
    }
    return true;
    KMETHOD_END
}

int CKStartupSequence::ShowMessage(const std::wstring& text, const std::wstring& caption, UINT style)
{
    KMETHOD_BEGIN(L"CKStartupSequence::ShowMessage")
    return m_windows.showMessage(::GetActiveWindow(), text, caption, style);
    KMETHOD_END
}

void CKStartupSequence::ReportError(const CKException& e)
{
    KLOGGED_BEGIN(L"CKStartupSequence::ReportError")
    Log(KLOG_ERROR, L"%s", e.GetFullDescription().c_str());
    if (m_options.quiet)
        return;
    // The user sees the skin's general text and the full description goes to the log; the
    // exception's own words are shown only when the skin has none.
    std::wstring text = m_skin.GetText(L"ids-def-error");
    if (text.empty())
        text = e.GetDescription();
    // An error can come before PrepareProcess has loaded the skin, so this goes through
    // m_messageBox and not through ShowMessage.
    m_messageBox(text, m_skin.GetText(L"ids-app-name"));
    KLOGGED_END
}

// Can run more than once, since each part is checked, reset or cleared as it goes. The order
// matters: the module ends before COM does, and the images go before GDI+.
void CKStartupSequence::ShutDown(bool afterError)
{
    KLOGGED_BEGIN(L"CKStartupSequence::ShutDown")
    if (m_instanceLock)
        m_instanceLock->Unlock();
    if (m_module)
    {
        // Asked before the revoke, which would change the answer.
        const bool registered = m_module->AreClassObjectsRegistered();
        m_module->RevokeClassObjects();
        // The server's pause before it goes, handling what other threads send meanwhile.
        if (registered && !afterError)
        {
            // Nothing sets this event, so the wait serves as a pause of the module's length that
            // still handles messages.
            KHandle pause(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
            if (pause)
                CKWindowServices::WaitWithMessages(pause.get(), m_module->GetPause());
        }
        m_module->Term();
        m_module.reset();
    }
    if (m_comInitialized)
        ::CoUninitialize();
    // Keeps a second call from uninitialising COM twice.
    m_comInitialized = false;
    CKSharedImages::Clear();
    // The GDI+ session ends before its library is released, because ending it still runs code from
    // there.
    m_gdiplusStarted.reset();
    m_gdiplus.reset();
    KLOGGED_END
}
