/*
 * Drives the windows of another process from outside, as a user would, and reads back what they
 * show. Attach comes first: it picks the main window that most lookups start from, and without it
 * they find nothing. Lookups walk that window's descendants afresh on each call, so no control
 * handle is kept between calls. Reading goes through sent messages with a time limit, while button
 * presses and list choices are posted, so that a box they open cannot block the test. Waiting is
 * done by polling a condition until it holds or the time is up.
 */
#include "KGuiDriver.h"
#include <algorithm>

namespace ktest
{
namespace
{
// The limit is for one message, not for one driver call: Text sends two, so it can take up to 10
// seconds on a window that does not answer.
const UINT kSendTimeoutMs = 5000;

// A message sent to another process's window; a hung window gives 0, never a hung test.
LRESULT SendTimed(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG, kSendTimeoutMs,
                             &result))
        return 0;
    // A reply of 0 and a message that timed out look the same to the caller. Where the difference
    // matters, as in Click, SendMessageTimeoutW is called directly.
    return LRESULT(result);
}

std::wstring ClassName(HWND hwnd)
{
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

// Matches part of the name, so "ComboBoxEx32" counts as well as "ComboBox". Items and Choose treat
// whatever fails this test as a list box.
bool IsCombo(HWND hwnd)
{
    std::wstring name = ClassName(hwnd);
    CharLowerW(name.data());
    return name.find(L"combo") != std::wstring::npos;
}

bool ClassIs(HWND hwnd, const wchar_t* name)
{
    return lstrcmpiW(ClassName(hwnd).c_str(), name) == 0;
}

// Button labels carry their access key as "&Next", which becomes "Next" here. Callers therefore
// pass labels without ampersands; one that contains an ampersand never matches.
std::wstring WithoutAmpersands(std::wstring text)
{
    text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
    return text;
}

// Top to bottom, then left to right, as a user reads them.
void SortByPosition(std::vector<HWND>& windows)
{
    // Tops are compared to the pixel: a window at top 100 comes before one at 101 however far
    // right it is. Windows at the same spot keep their enumeration order.
    std::stable_sort(windows.begin(), windows.end(), [](HWND a, HWND b) {
        RECT ra{}, rb{};
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
    });
}

struct TopLevelSearch
{
    DWORD processId;
    const wchar_t* className;
    std::vector<HWND> found;
};

std::vector<HWND> VisibleTopLevel(DWORD processId, const wchar_t* className)
{
    TopLevelSearch search{processId, className, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<TopLevelSearch*>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            if (pid == s->processId && IsWindowVisible(hwnd) && ClassIs(hwnd, s->className))
                s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> ChildrenOf(HWND parent)
{
    std::vector<HWND> found;
    // EnumChildWindows also goes into the children's own children, so controls of nested dialogs
    // are included. Hidden windows are listed too; callers check visibility themselves.
    EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}
} // namespace

bool GuiDriver::Attach(const wchar_t* className, Wait timeout)
{
    // Cleared first, so that a failed attach leaves no window of an earlier one behind.
    m_main = nullptr;
    WaitUntil(
        [&] {
            const std::vector<HWND> found = VisibleTopLevel(m_processId, className);
            m_main = found.empty() ? nullptr : found.front();
            return m_main != nullptr;
        },
        timeout);
    // A sent message is handled only once the window's thread is back in its message loop.
    if (m_main)
        SendTimed(m_main, WM_NULL, 0, 0);
    return m_main != nullptr;
}

std::vector<HWND> GuiDriver::Descendants() const
{
    // The check for null matters: with a null parent EnumChildWindows would list the top-level
    // windows of the whole desktop.
    return m_main ? ChildrenOf(m_main) : std::vector<HWND>{};
}

HWND GuiDriver::Find(int id) const
{
    if (!m_main)
        return nullptr;
    // A direct child wins over a nested one with the same id, but only if it is visible. A hidden
    // one does not end the search.
    HWND own = GetDlgItem(m_main, id);
    if (own && IsWindowVisible(own))
        return own;
    for (HWND hwnd : Descendants())
        if (GetDlgCtrlID(hwnd) == id && IsWindowVisible(hwnd))
            return hwnd;
    return nullptr;
}

HWND GuiDriver::FindText(const std::wstring& text) const
{
    for (HWND hwnd : Descendants())
        if (IsWindowVisible(hwnd) && WithoutAmpersands(Text(hwnd)) == text)
            return hwnd;
    return nullptr;
}

std::wstring GuiDriver::Text(HWND hwnd)
{
    if (!hwnd)
        return std::wstring();
    const LRESULT length = SendTimed(hwnd, WM_GETTEXTLENGTH, 0, 0);
    // The length leaves out the terminator, so "Next" gives 4 and needs a buffer of 5. The text
    // can change between the two messages, so the string is cut to what was really copied.
    std::wstring text(size_t(length) + 1, L'\0');
    const LRESULT copied = SendTimed(hwnd, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()));
    text.resize(size_t(std::clamp<LRESULT>(copied, 0, length)));
    return text;
}

std::wstring GuiDriver::Status() const
{
    // Looks only among the main window's direct children and, unlike Find, accepts a hidden
    // control.
    return m_main ? Text(GetDlgItem(m_main, 1010)) : std::wstring();
}

bool GuiDriver::WaitText(int id, const std::wstring& text, Wait timeout) const
{
    return WaitUntil([&] { return Text(id) == text; }, timeout);
}

bool GuiDriver::Press(int id, Wait timeout) const
{
    HWND button = nullptr;
    // The button is looked up again in each round, since it may be created, shown or enabled only
    // while this waits.
    WaitUntil([&] { return (button = Find(id)) != nullptr && IsWindowEnabled(button); }, timeout);
    return Press(button, Wait(0));
}

bool GuiDriver::Press(HWND button, Wait timeout)
{
    // True means that the click was queued, not that it was handled. Callers that depend on its
    // effect must wait for that effect, as Tick and Answer do.
    return button && WaitUntil([&] { return IsWindowVisible(button) && IsWindowEnabled(button); }, timeout) &&
           PostMessageW(button, BM_CLICK, 0, 0);
}

bool GuiDriver::Click(HWND control)
{
    if (!control)
        return false;
    RECT rc{};
    GetClientRect(control, &rc);
    // The middle of the control in its own client coordinates: (40, 12) for one of 80 by 24. Both
    // messages are sent, not posted, so the control has handled the click when this returns true.
    const LPARAM at = MAKELPARAM((rc.right - rc.left) / 2, (rc.bottom - rc.top) / 2);
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(control, WM_LBUTTONDOWN, MK_LBUTTON, at, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                               kSendTimeoutMs, &result) &&
           SendMessageTimeoutW(control, WM_LBUTTONUP, 0, at, SMTO_NORMAL | SMTO_ABORTIFHUNG, kSendTimeoutMs,
                               &result);
}

bool GuiDriver::Key(WORD vk, bool alt, bool shift) const
{
    // A foreground window that has an owner, such as a message box over the main window, keeps the
    // foreground, so the keys reach it.
    if (m_main && GetForegroundWindow() != m_main &&
        !GetWindowLongPtrW(GetForegroundWindow(), GWLP_HWNDPARENT))
        SetForegroundWindow(m_main);
    std::vector<INPUT> inputs;
    auto add = [&](WORD key, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.wScan = WORD(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    // Modifiers go down before the key and come up after it in reverse order. Without the releases
    // they would stay down for the keys that follow.
    if (alt)
        add(VK_MENU, false);
    if (shift)
        add(VK_SHIFT, false);
    add(vk, false);
    add(vk, true);
    if (shift)
        add(VK_SHIFT, true);
    if (alt)
        add(VK_MENU, true);
    if (SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)) != inputs.size())
        return false;
    // The keys are in the thread's queue once it has taken its next sent message; a second round
    // lets it handle what they posted.
    for (int i = 0; i < 3; ++i)
    {
        // Three rounds make each call last at least 90 ms, which adds up in TabTo.
        Sleep(30);
        SendTimed(m_main, WM_NULL, 0, 0);
    }
    return true;
}

HWND GuiDriver::Focus(HWND of) const
{
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless the size is set. It is used because GetFocus reports only the
    // calling thread's focus.
    info.cbSize = sizeof info;
    HWND window = of ? of : m_main;
    if (!window || !GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

bool GuiDriver::TabTo(HWND control, bool back) const
{
    // The focus of the control's own thread: a box may outlive the main window. The keys go to
    // the foreground window, which is the control's own.
    HWND root = control ? GetAncestor(control, GA_ROOT) : nullptr;
    if (root && GetForegroundWindow() != root)
        SetForegroundWindow(root);
    // The focus is checked before each key, so a control that already has it gets no Tab. The
    // bound of 40 ends the walk when the control cannot be reached.
    for (int i = 0; i < 40 && control; ++i)
    {
        if (Focus(control) == control)
            return true;
        Key(VK_TAB, false, back);
    }
    return control && Focus(control) == control;
}

LRESULT GuiDriver::Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendTimed(hwnd, message, wParam, lParam);
}

std::vector<std::wstring> GuiDriver::RowTexts(int rowControl) const
{
    // A row is a child dialog holding its title (1007) beside the control that marks its list.
    std::vector<HWND> titles;
    // GetDlgItem sees direct children only, so the marking control must share its parent with the
    // title.
    for (HWND hwnd : Descendants())
        if (GetDlgCtrlID(hwnd) == 1007 && IsWindowVisible(hwnd) && GetDlgItem(GetParent(hwnd), rowControl))
            titles.push_back(hwnd);
    SortByPosition(titles);
    std::vector<std::wstring> texts;
    for (HWND title : titles)
        texts.push_back(Text(title));
    return texts;
}

HWND GuiDriver::RowCheck(const std::wstring& title) const
{
    return RowControl(title, 1006);
}

HWND GuiDriver::RowControl(const std::wstring& title, int id) const
{
    // Titles must match exactly, ampersands included. If a matching row lacks the control, the
    // search goes on to the next row with that title.
    for (HWND hwnd : Descendants())
        if (GetDlgCtrlID(hwnd) == 1007 && IsWindowVisible(hwnd) && Text(hwnd) == title)
            if (HWND control = GetDlgItem(GetParent(hwnd), id))
                return control;
    return nullptr;
}

bool GuiDriver::IsTicked(const std::wstring& title) const
{
    HWND check = RowCheck(title);
    return check && SendTimed(check, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool GuiDriver::Tick(const std::wstring& title, bool checked, Wait timeout) const
{
    HWND check = RowCheck(title);
    if (!check)
        return false;
    // A click toggles the box, so it is pressed only when its state differs. The press is only
    // queued, hence the wait for the new state.
    if (IsTicked(title) != checked)
        Press(check);
    return WaitUntil([&] { return IsTicked(title) == checked; }, timeout);
}

std::vector<std::wstring> GuiDriver::Items(HWND list)
{
    const bool combo = IsCombo(list);
    const UINT count = combo ? CB_GETCOUNT : LB_GETCOUNT;
    const UINT length = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
    const UINT get = combo ? CB_GETLBTEXT : LB_GETTEXT;
    std::vector<std::wstring> items;
    // An error count of -1 or a timed-out 0 skips the loop and gives an empty list.
    const int n = int(SendTimed(list, count, 0, 0));
    for (int i = 0; i < n; ++i)
    {
        const LRESULT size = SendTimed(list, length, WPARAM(i), 0);
        std::wstring text(size_t(std::max<LRESULT>(size, 0)) + 1, L'\0');
        const LRESULT copied = SendTimed(list, get, WPARAM(i), LPARAM(text.data()));
        text.resize(size_t(std::clamp<LRESULT>(copied, 0, size)));
        items.push_back(text);
    }
    return items;
}

bool GuiDriver::Choose(HWND list, const std::wstring& item)
{
    if (!list)
        return false;
    const std::vector<std::wstring> items = Items(list);
    const auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end())
        return false;
    const bool combo = IsCombo(list);
    const WPARAM index = WPARAM(found - items.begin());
    // Setting the selection by message does not notify the parent, so the WM_COMMAND a user's
    // choice would cause is posted below, once the selection has been read back. Of equal items
    // the first is chosen.
    SendTimed(list, combo ? CB_SETCURSEL : LB_SETCURSEL, index, 0);
    if (SendTimed(list, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0) != LRESULT(index))
        return false;
    // Posted, like the click after it: whatever the choice opens does not block the caller.
    const WORD code = combo ? CBN_SELCHANGE : LBN_SELCHANGE;
    return PostMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), code), LPARAM(list));
}

std::vector<HWND> GuiDriver::MessageBoxes() const
{
    std::vector<HWND> boxes = VisibleTopLevel(m_processId, L"#32770");
    // The search goes by the dialog class, which the main window may have as well, so it is taken
    // out. Other dialogs of the process with that class stay in.
    boxes.erase(std::remove(boxes.begin(), boxes.end(), m_main), boxes.end());
    return boxes;
}

std::wstring GuiDriver::BoxText(HWND box)
{
    std::vector<HWND> statics;
    // Statics without text are dropped, so they add no blank lines to the result.
    for (HWND hwnd : ChildrenOf(box))
        if (ClassIs(hwnd, L"Static") && IsWindowVisible(hwnd) && !Text(hwnd).empty())
            statics.push_back(hwnd);
    SortByPosition(statics);
    std::wstring text;
    for (HWND hwnd : statics)
        text += (text.empty() ? L"" : L"\n") + Text(hwnd);
    return text;
}

HWND GuiDriver::WaitMessageBox(const std::wstring& expected, Wait timeout) const
{
    HWND box = nullptr;
    WaitUntil(
        [&] {
            for (HWND candidate : MessageBoxes())
                if (BoxText(candidate).find(expected) != std::wstring::npos)
                    box = candidate;
            return box != nullptr;
        },
        timeout);
    return box;
}

bool GuiDriver::Answer(const std::wstring& button, Wait timeout, const std::wstring& expected,
                       std::wstring* boxText) const
{
    HWND box = nullptr;
    HWND target = nullptr;
    WaitUntil(
        [&] {
            for (HWND candidate : MessageBoxes())
            {
                // A box must have both the expected text and the button. An empty expected text
                // accepts any box with that button.
                if (!expected.empty() && BoxText(candidate).find(expected) == std::wstring::npos)
                    continue;
                for (HWND hwnd : ChildrenOf(candidate))
                    if (ClassIs(hwnd, L"Button") && IsWindowVisible(hwnd) &&
                        WithoutAmpersands(Text(hwnd)) == button)
                    {
                        box = candidate;
                        target = hwnd;
                        return true;
                    }
            }
            return false;
        },
        timeout);
    if (!target)
        return false;
    // Its thread must have finished showing it before the click counts.
    SendTimed(box, WM_NULL, 0, 0);
    // Read before the press, as the box may be gone afterwards.
    if (boxText)
        *boxText = BoxText(box);
    Press(target);
    // A box counts as closed when it is destroyed or merely hidden. This wait gets the full
    // timeout again, so the call can take more than twice that long.
    return WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, timeout);
}
} // namespace ktest
