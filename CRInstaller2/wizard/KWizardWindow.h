#pragma once
#include "KWizardView.h"
#include <string>
#include <windows.h>

class CKException;
class CKInstallStatus;
class CKProgramConfig;

// Messages that reach the wizard from other threads, posted to its window.
enum : UINT
{
    WM_KINSTALL_STARTED = 0x428,
    WM_KINSTALL_PROGRESS = 0x429,
    WM_KINSTALL_FINISHED = 0x42A,
    WM_KDOWNLOAD_STARTED = 0x42B,
    WM_KDOWNLOAD_PROGRESS = 0x42C,
    WM_KDOWNLOAD_FINISHED = 0x42D,
    WM_KALL_FINISHED = 0x42E,
    WM_KWEBCONFIG_READY = 0x42F,
};

// Everything the wizard's logic does to the screen. The main dialog carries the operations out;
// the logic never touches a window itself. All calls come on the user-interface thread.
class CWizardWindow
{
public:
    enum Button : int
    {
        Cmd1 = 0, // IDC_MAIN_CMD1
        Cmd2 = 1, // IDC_MAIN_CMD2
        Back = 2,
    };
    // Message box buttons and answers.
    enum : int
    {
        MbOk = 0,
        MbOkCancel = 1,
        MbYesNo = 4,
        IconNone = 0,
        IconStop = 16,
        IconQuestion = 32,
        IconWarning = 48,
        IconInformation = 64,
        AnswerOk = 1,
        AnswerCancel = 2,
        AnswerYes = 6,
        AnswerNo = 7,
    };

    // The window the engine and the update download post their messages to.
    virtual HWND GetMessageWindow() = 0;

    // Shows view 1 to 6 (creating it on first show) and places the back button for it.
    virtual void ShowView(WizardView index) = 0;
    // The program selection view is built anew from the wizard's rows when next shown.
    virtual void DestroySelectionView() = 0;
    // The wizard's rows are about to be replaced: nothing on the screen may keep using them.
    virtual void ReleaseSelectionRows() = 0;
    // The wizard's rows changed while the program selection is shown: build its rows again.
    virtual void RebuildSelectionView() = 0;
    // The text view shows the document at path (scroll bar off, browser placed again).
    virtual void LoadTextDocument(const std::wstring& path) = 0;
    // The view that shows the finished state of the installation.
    virtual void ShowInstallationFinished() = 0;
    // Keeps the program whose setup has started in sight.
    virtual void ShowRunningProgram(CKProgramConfig* program) = 0;
    virtual void FocusSelectionView() = 0;
    // The selection's check boxes show the rows' states again after the logic changed them.
    virtual void SyncSelectionRows() = 0;

    virtual bool IsButtonVisible(Button button) = 0;
    virtual void ShowButton(Button button, bool show) = 0;
    virtual void EnableButton(Button button, bool enable) = 0;
    // The text by skin string id.
    virtual void SetButtonText(Button button, const std::wstring& stringId) = 0;
    // Default button with the focus.
    virtual void SetDefaultButton(Button button) = 0;

    virtual void SetWindowTitle(const std::wstring& stringId) = 0;
    virtual void SetStatusText(const std::wstring& text, bool warning) = 0;
    virtual void SetDriveLabelText(const std::wstring& stringId) = 0;
    virtual void LayoutStatusAndDrive() = 0;
    // The caption's close and minimise tooltips again and its layout (before), its redraw (after).
    virtual void RefreshCaption(bool afterCommand) = 0;
    // The window side of a language switch: the skin's text language, mirroring, skin texts and
    // fonts, layout.
    virtual void ApplyLanguage(const std::wstring& code) = 0;
    // A text of the skin in its current language; empty when it has none.
    virtual std::wstring GetSkinText(const std::wstring& id) = 0;

    // The drive chosen in the drive list; 0 when none.
    virtual wchar_t GetSelectedDrive() = 0;
    // The language chosen in the language view.
    virtual std::wstring GetSelectedLanguage() = 0;

    // Modal; returns the pressed button.
    virtual int ShowMessageBox(const std::wstring& text, const std::wstring& caption, int buttons,
                               int icon) = 0;
    // Modal until the user closes it or CloseWaitDialog; returns the result. A close asked for
    // before it opened ends it as soon as it opens.
    virtual int RunWaitDialog(const std::wstring& text, const std::wstring& title,
                              const std::wstring& button) = 0;
    virtual void CloseWaitDialog(int result) = 0;
    // Modal while the status says the setup is running.
    virtual void RunProgressMessageBox(CKInstallStatus* status, const std::wstring& text,
                                       const std::wstring& caption) = 0;
    virtual void RunMediaPlayerPrompt() = 0;
    virtual void EndDialog(int result) = 0;
    // Logs and shows an error that ended a handler.
    virtual void ReportError(const CKException& e) = 0;

protected:
    ~CWizardWindow() = default;
};
