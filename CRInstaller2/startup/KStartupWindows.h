#pragma once
#include "KInstallMode.h"
#include <functional>
#include <string>
#include <windows.h>

class CKDialogAppeareaceDef;
class CKInstallConfig;
class CKLock;
class CKUpdateIgnoreList;

// What the main dialog is given when start-up runs it.
struct CKMainDialogStart
{
    InstallMode installMode;
    // The code of the current language.
    std::wstring languageCode;
    bool quiet;
    // The computer is never restarted (the restart question is not asked).
    bool noRestart;
    std::wstring urlOverride;
    CKInstallConfig& config;
    CKUpdateIgnoreList& ignoreList;
    // Held by start-up; the main dialog unlocks it once its window has been initialised.
    CKLock& instanceLock;
    // The active window of the thread, or none.
    HWND parent;
    // Set by the main dialog when an unattended run failed (a program or the run itself).
    bool* failed = nullptr;
};

// The windows that start-up shows or hands over to. Each is a hook, so that the sequence runs with
// any set of windows: the program's own by default, recording ones in tests.
struct CKStartupWindows
{
    // The process's one appearance object, which the skin is applied to.
    std::function<CKDialogAppeareaceDef&()> appearance;
    // After the skin, the shared pictures and the private font are in place: the windows take what
    // they share (warning picture, standard button texts).
    std::function<void(CKDialogAppeareaceDef&)> prepareWindows;
    // The window side of a language switch (caption texts, writing direction, button and error
    // texts); start-up has already set the current language, the configuration's and the skin's.
    std::function<void(const std::wstring& code, InstallMode installMode)> setUILanguage;
    // The .NET Framework prompt, modal; 1 (OK) or 2 (Cancel).
    std::function<int(HWND parent)> askDotnet;
    // The skinned message dialog, modal; returns the pressed button.
    std::function<int(HWND parent, const std::wstring& text, const std::wstring& caption, UINT style)>
        showMessage;
    // Runs the main dialog modally; true when a program it installed requires a restart.
    std::function<bool(const CKMainDialogStart& start)> runMainDialog;
    // Opens a web address in the user's browser.
    std::function<void(const std::wstring& url)> openUrl;

    // The windows of this build.
    static CKStartupWindows Defaults();
};
