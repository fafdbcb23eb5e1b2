#pragma once
// The recording stand-in for the main dialog's window operations: it writes every operation to a
// log, answers message boxes from a script, and runs the modal loops of the wait and progress boxes
// as real message loops on the test thread. Messages posted to it reach the wizard as they would
// reach the main dialog.
#include "KInstallStatus.h"
#include "KSkinStrings.h"
#include "KWizardFlow.h"
#include "KWizardWindow.h"
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace ktest
{
class WizardStub : public CWizardWindow
{
public:
    WizardStub();
    ~WizardStub();
    WizardStub(const WizardStub&) = delete;
    WizardStub& operator=(const WizardStub&) = delete;

    void SetFlow(CWizardFlow* flow) { m_flow = flow; }

    // The skin's texts, read from the medium's skin file.
    CKSkinStrings skin;

    // Script: the answers of the next message boxes, in order. A box without an answer is an
    // unexpected one: it is logged as such and answered with its safe choice (OK, Cancel, No).
    std::deque<int> answers;
    // The user's hand on the wait dialog: close it after so many milliseconds; -1 never.
    int waitDialogCancelAfterMs = -1;
    // Runs while the progress box is open, once.
    std::function<void()> onProgressBox;
    wchar_t drive = L'C';
    std::wstring language = L"en-uk";

    // What the user sees.
    std::vector<std::wstring> log;
    WizardView view = WizardView::None;
    bool visible[3] = {true, true, false};
    bool enabled[3] = {true, true, true};
    std::wstring texts[3];
    int defaultButton = -1;
    std::wstring title, status;
    bool statusWarning = false;
    bool ended = false;
    int endResult = 0;
    std::vector<std::wstring> messageBoxes; // "text|caption|buttons|icon"
    std::vector<std::wstring> runningPrograms;
    int rebuilds = 0;
    int finishedShown = 0;

    // Handles the messages of the thread until the predicate holds; false after the time limit.
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::minutes(2));
    // Handles whatever is queued now and for a short while after.
    void Pump(std::chrono::milliseconds duration);
    bool Logged(const std::wstring& line) const;

    HWND GetMessageWindow() override { return m_window; }
    void ShowView(WizardView index) override;
    void DestroySelectionView() override;
    void ReleaseSelectionRows() override;
    void RebuildSelectionView() override;
    void LoadTextDocument(const std::wstring& path) override;
    void ShowInstallationFinished() override;
    void ShowRunningProgram(CKProgramConfig* program) override;
    void FocusSelectionView() override;
    void SyncSelectionRows() override {}
    bool IsButtonVisible(Button button) override { return visible[button]; }
    void ShowButton(Button button, bool show) override;
    void EnableButton(Button button, bool enable) override { enabled[button] = enable; }
    void SetButtonText(Button button, const std::wstring& stringId) override { texts[button] = stringId; }
    void SetDefaultButton(Button button) override { defaultButton = button; }
    void SetWindowTitle(const std::wstring& stringId) override;
    void SetStatusText(const std::wstring& text, bool warning) override;
    void SetDriveLabelText(const std::wstring&) override {}
    void LayoutStatusAndDrive() override {}
    void RefreshCaption(bool) override {}
    void ApplyLanguage(const std::wstring& code) override;
    std::wstring GetSkinText(const std::wstring& id) override { return skin.GetText(id); }
    wchar_t GetSelectedDrive() override { return drive; }
    std::wstring GetSelectedLanguage() override { return language; }
    int ShowMessageBox(const std::wstring& text, const std::wstring& caption, int buttons, int icon) override;
    int RunWaitDialog(const std::wstring& text, const std::wstring& title,
                      const std::wstring& button) override;
    void CloseWaitDialog(int result) override;
    void RunProgressMessageBox(CKInstallStatus* status, const std::wstring& text,
                               const std::wstring& caption) override;
    void RunMediaPlayerPrompt() override { log.push_back(L"media-player-prompt"); }
    void EndDialog(int result) override;
    void ReportError(const CKException& e) override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    CWizardFlow* m_flow = nullptr;
    HWND m_window = nullptr;
    bool m_waitOpen = false;
    bool m_waitClosed = false;
    int m_waitResult = 0;
};
} // namespace ktest
