#pragma once
// Drives the windows of another process as a user would: finds its main window by class, its
// controls by id and text (also inside child dialogs), clicks, ticks, chooses list items, answers
// its message boxes, and waits for states with time limits.
#include "KTestWait.h"
#include <chrono>
#include <functional>
#include <string>
#include <vector>
#include <windows.h>

namespace ktest
{
class GuiDriver
{
public:
    using Wait = std::chrono::milliseconds;

    explicit GuiDriver(DWORD processId) : m_processId(processId) {}

    // Waits for the process's visible top-level window of the class; false after the time.
    bool Attach(const wchar_t* className, Wait timeout);
    HWND Main() const { return m_main; }

    // The visible control with the id: a direct child of the main window first, else one inside a
    // child dialog; null when none is shown.
    HWND Find(int id) const;
    // The visible descendant of the main window with exactly the text (ampersands ignored).
    HWND FindText(const std::wstring& text) const;
    // The text of a window of any process (through its own window procedure).
    static std::wstring Text(HWND hwnd);
    std::wstring Text(int id) const { return Text(Find(id)); }
    // The status line: the main window's own control 1010, not a row's control of the same id.
    std::wstring Status() const;
    bool WaitText(int id, const std::wstring& text, Wait timeout) const;

    // A posted BM_CLICK once the button is enabled, as a user waits for it (false when it stays
    // disabled or hidden for the time): a modal box the click opens does not block the caller.
    bool Press(int id, Wait timeout = std::chrono::seconds(30)) const;
    static bool Press(HWND button, Wait timeout = std::chrono::seconds(30));
    // A left click in the middle of a control, sent, so that it has been handled when the call
    // returns (not for a click that opens a modal box).
    static bool Click(HWND control);
    // A key pressed and released through the platform's input queue, as the keyboard does it: it
    // goes to the focus of the foreground window. With alt, Alt is held around it; with shift,
    // Shift. Returns once the main window's thread has handled what the key sent.
    bool Key(WORD vk, bool alt = false, bool shift = false) const;
    // The window of the main window's thread (or of the given window's) that has the keyboard focus.
    HWND Focus(HWND of = nullptr) const;
    // Tab (Shift+Tab when back) until the focus is on the control; false when it never arrives.
    bool TabTo(HWND control, bool back = false) const;
    // A message sent and handled before the call returns (0 when the window does not answer).
    static LRESULT Send(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // The titles of the visible program rows, top to bottom: the selection list's rows (which hold
    // a check box, 1006) or, with 1021, the installation list's rows (which hold a progress bar).
    std::vector<std::wstring> RowTexts(int rowControl = 1006) const;
    // The control with the id in the visible row whose title is the text; null when none is shown.
    HWND RowControl(const std::wstring& title, int id) const;
    // A row's status text (1010).
    std::wstring RowStatus(const std::wstring& title) const { return Text(RowControl(title, 1010)); }
    // The check box of the row whose title is the text; null when no such row is shown.
    HWND RowCheck(const std::wstring& title) const;
    // Ticks or clears a row's box with a click, and waits until the box shows it.
    bool Tick(const std::wstring& title, bool checked, Wait timeout) const;
    bool IsTicked(const std::wstring& title) const;

    // The items of a list box or combo box.
    static std::vector<std::wstring> Items(HWND list);
    // Selects the item with the text and tells the parent, as a user's choice would.
    static bool Choose(HWND list, const std::wstring& item);

    // The visible message boxes (#32770 top-level windows) of the process.
    std::vector<HWND> MessageBoxes() const;
    // Every text of a box (its static texts, top to bottom), joined by new lines.
    static std::wstring BoxText(HWND box);
    // Waits for a box whose text contains expected; null after the time.
    HWND WaitMessageBox(const std::wstring& expected, Wait timeout) const;
    // Waits for a box with a button of that text (and, when given, a text containing expected),
    // clicks the button and waits for the box to go; the box's text in boxText.
    bool Answer(const std::wstring& button, Wait timeout, const std::wstring& expected = L"",
                std::wstring* boxText = nullptr) const;

private:
    std::vector<HWND> Descendants() const;

    DWORD m_processId;
    HWND m_main = nullptr;
};
} // namespace ktest
