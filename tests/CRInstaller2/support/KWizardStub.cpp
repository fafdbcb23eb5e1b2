/*
 * Stands in for the main dialog with a hidden message window that hands its messages to the flow,
 * while the window operations are recorded in plain members and a log. The modal boxes do not
 * block: they pump the thread's messages until their condition holds, so handlers run inside them
 * and may call back into this object. Tests script the answers and hooks beforehand and read the
 * log afterwards, where the order of the lines is the order of the calls. Creation, pumping and
 * destruction belong on one thread, since a window's messages go to the thread that made it.
 */
#include "KWizardStub.h"
#include "KException.h"
#include "KProgramConfig.h"
#include "KStringHelper.h"
#include "KTestWait.h"
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

namespace ktest
{
namespace
{
const wchar_t* const kClassName = L"KWizardStubWindow";
}

WizardStub::WizardStub()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &WizardStub::WindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    ::RegisterClassW(&wc); // a second registration fails harmlessly
    // A message-only window is never shown and gets no broadcasts. The object's pointer is stored
    // only after creation, so the messages sent during creation find none and get the default
    // handling.
    m_window =
        ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ::SetWindowLongPtrW(m_window, GWLP_USERDATA, LONG_PTR(this));
}

// The pointer is cleared before the window is destroyed, because DestroyWindow sends further
// messages that must not reach an object on its way out.
WizardStub::~WizardStub()
{
    ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    ::DestroyWindow(m_window);
}

LRESULT CALLBACK WizardStub::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    auto* self = reinterpret_cast<WizardStub*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->m_flow)
    {
        // Logged before the flow handles it, so this line stands ahead of whatever the handler
        // logs.
        if (message == WM_KALL_FINISHED)
            self->log.push_back(L"all-finished " + std::to_wstring(int(wParam)));
        // An exception must not pass through the system's message dispatch, and leaving this
        // noexcept function would end the process. It becomes a test failure and the message
        // counts as handled.
        try
        {
            if (self->m_flow->HandleMessage(message, wParam, lParam))
                return 0;
        }
        catch (...)
        {
            ADD_FAILURE() << "a wizard handler raised";
            return 0;
        }
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

bool WizardStub::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    // A message loop: what the wizard and the engine post reaches the wizard as in the main dialog.
    return WaitUntil(
        [&] {
            // The condition is asked before the queue is read, so one that already holds returns
            // without handling a message. It is not asked again between two messages: the queue is
            // emptied first.
            if (done())
                return true;
            // No window is given as a filter, so messages of the thread's other windows are
            // handled here too.
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            return false;
        },
        timeout);
}

void WizardStub::Pump(std::chrono::milliseconds duration)
{
    const auto until = std::chrono::steady_clock::now() + duration;
    // The clock in the condition ends the wait; the extra minute only keeps the time limit from
    // coming first. A duration of 50 ms has a limit of 60.05 s.
    PumpUntil([&] { return std::chrono::steady_clock::now() > until; }, duration + std::chrono::minutes(1));
}

bool WizardStub::Logged(const std::wstring& line) const
{
    // The whole line has to match, unlike Wizard::Count, which compares the beginning.
    return std::find(log.begin(), log.end(), line) != log.end();
}

void WizardStub::ShowView(WizardView index)
{
    // The back button's test relies on the order of the WizardView values, from Welcome to
    // Selection. Without a flow the button is hidden.
    view = index;
    // The back button stands in the install mode's middle views only.
    visible[Back] =
        m_flow && !m_flow->IsUninstall() && index >= WizardView::Welcome && index <= WizardView::Selection;
    log.push_back(L"view " + std::to_wstring(int(index)));
}

void WizardStub::DestroySelectionView()
{
    // There are no real rows or views here; the line just lets a test check when the flow asked
    // for this in relation to other steps.
    log.push_back(L"destroy-selection");
}

void WizardStub::ReleaseSelectionRows()
{
    log.push_back(L"release-selection");
}

void WizardStub::RebuildSelectionView()
{
    ++rebuilds;
    log.push_back(L"rebuild-selection");
}

void WizardStub::LoadTextDocument(const std::wstring& path)
{
    log.push_back(L"document " + path);
}

void WizardStub::ShowInstallationFinished()
{
    ++finishedShown;
    log.push_back(L"installation-finished");
}

void WizardStub::ShowRunningProgram(CKProgramConfig* program)
{
    // The id is copied, so the list stays readable after the program's configuration is gone. This
    // call leaves no line in the log.
    runningPrograms.push_back(program->GetProgramID());
}

void WizardStub::FocusSelectionView() {}

void WizardStub::ShowButton(Button button, bool show)
{
    visible[button] = show;
}

void WizardStub::SetWindowTitle(const std::wstring& stringId)
{
    title = stringId;
}

void WizardStub::SetStatusText(const std::wstring& text, bool warning)
{
    status = text;
    statusWarning = warning;
}

void WizardStub::ApplyLanguage(const std::wstring& code)
{
    // From here on GetSkinText answers in the new language.
    skin.SetLanguage(code);
    log.push_back(L"language " + code);
}

int WizardStub::ShowMessageBox(const std::wstring& text, const std::wstring& caption, int buttons, int icon)
{
    messageBoxes.push_back(text + L"|" + caption + L"|" + std::to_wstring(buttons) + L"|" +
                           std::to_wstring(icon));
    log.push_back(L"message " + text);
    // Answers are used up from the front, one for each box. With one answer and two boxes, the
    // second box falls through to the default below.
    if (!answers.empty())
    {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // This does not fail the test by itself; a test has to look for the line.
    log.push_back(L"unexpected message");
    return buttons == MbOk ? AnswerOk : buttons == MbYesNo ? AnswerNo : AnswerCancel;
}

int WizardStub::RunWaitDialog(const std::wstring& text, const std::wstring&, const std::wstring&)
{
    log.push_back(L"wait-dialog " + text);
    m_waitOpen = true;
    const auto opened = std::chrono::steady_clock::now();
    const bool closed = PumpUntil(
        [&] {
            // Two ways out: CloseWaitDialog was called, or the scripted user cancels. With 200 the
            // cancel comes once more than 200 ms have passed; a negative value leaves only the
            // first way.
            return m_waitClosed ||
                   (waitDialogCancelAfterMs >= 0 && std::chrono::steady_clock::now() - opened >
                                                        std::chrono::milliseconds(waitDialogCancelAfterMs));
        },
        std::chrono::minutes(2));
    m_waitOpen = false;
    // The flag is saved and then cleared, so the next wait dialog does not close at once because
    // of this one.
    const bool byProgram = m_waitClosed;
    m_waitClosed = false;
    if (!closed)
        ADD_FAILURE() << "the wait dialog never closed";
    log.push_back(byProgram ? L"wait-dialog closed" : L"wait-dialog cancelled");
    // Running into the time limit also ends as a cancel, besides the failure added above.
    return byProgram ? m_waitResult : IDCANCEL;
}

void WizardStub::CloseWaitDialog(int result)
{
    // Also before it opened: it then closes as soon as it opens.
    m_waitClosed = true;
    // When it is called twice before the dialog returns, the later result counts.
    m_waitResult = result;
}

void WizardStub::RunProgressMessageBox(CKInstallStatus* status, const std::wstring& text, const std::wstring&)
{
    log.push_back(L"progress-box " + text);
    if (onProgressBox)
    {
        // The hook is moved out and the member emptied before the call. A nested progress box then
        // does not run it again, and the hook may set a new one for the next box.
        auto hook = std::move(onProgressBox);
        onProgressBox = nullptr;
        hook();
    }
    // Any state other than Installing ends the box, failure included. The status object has to
    // stay alive until then.
    if (!PumpUntil([&] { return status->GetState() != CKInstallStatus::Installing; },
                   std::chrono::minutes(2)))
        ADD_FAILURE() << "the running setup never ended";
    log.push_back(L"progress-box closed");
}

void WizardStub::EndDialog(int result)
{
    // A second end is noted but not refused: endResult takes the later value, while the log keeps
    // both.
    if (ended)
        log.push_back(L"ended twice");
    ended = true;
    endResult = result;
    log.push_back(L"end " + std::to_wstring(result));
}

void WizardStub::ReportError(const CKException& e)
{
    // Errors are only logged, since some tests may provoke them on purpose; the others have to
    // check the log.
    log.push_back(L"error " + e.GetDescription());
}
} // namespace ktest
