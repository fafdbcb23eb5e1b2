#include "KSubclassWnd.h"
#include "KMethodGuard.h"
#include "KWindowBoundary.h"
#include <mutex>
#include <unordered_map>

namespace
{
// A subclassed window's entry: the object that answers its messages (null once the object went
// while a later subclass still sat on top of ours) and the procedure ours replaced.
struct Entry
{
    CKSubclassWnd* object = nullptr;
    WNDPROC previous = nullptr;
};

// Windows of every thread of the process; the lock is never held while a procedure runs.
struct Table
{
    std::mutex lock;
    std::unordered_map<HWND, Entry> entries;
};

Table& Subclassed()
{
    static Table table;
    return table;
}

bool Find(HWND wnd, Entry& entry)
{
    Table& table = Subclassed();
    std::lock_guard<std::mutex> lock(table.lock);
    const auto found = table.entries.find(wnd);
    if (found == table.entries.end())
        return false;
    entry = found->second;
    return true;
}
} // namespace

// The subclass entry and the property hold plain pointers to this object, so both must go before
// its memory does.
CKSubclassWnd::~CKSubclassWnd()
{
    UnsubclassWindow();
}

void CKSubclassWnd::SubclassWindow(HWND wnd)
{
    KMETHOD_BEGIN(L"CKSubclassWnd::SubclassWindow")
    UnsubclassWindow();
    if (!::IsWindow(wnd))
        throw K_WIN32_ERROR(KE_INVALID_PARAMETER);
    Table& table = Subclassed();
    {
        // Another object of this class on the window already: this one takes its messages over.
        std::lock_guard<std::mutex> lock(table.lock);
        const auto found = table.entries.find(wnd);
        if (found != table.entries.end())
        {
            if (found->second.object)
                found->second.object->m_wnd = nullptr;
            found->second.object = this;
            m_wnd = wnd;
            return;
        }
    }
    const auto previous = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(wnd, GWLP_WNDPROC));
    {
        // In the table before the procedure changes: the first message already finds its object.
        std::lock_guard<std::mutex> lock(table.lock);
        table.entries[wnd] = Entry{this, previous};
    }
    ::SetLastError(0);
    if (!::SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)) &&
        ::GetLastError() != 0)
    {
        const DWORD error = ::GetLastError();
        std::lock_guard<std::mutex> lock(table.lock);
        table.entries.erase(wnd);
        throw K_WIN32_ERROR_CODE(error, KE_INVALID_PARAMETER);
    }
    m_wnd = wnd;
    KMETHOD_END
}

void CKSubclassWnd::UnsubclassWindow() noexcept
{
    if (!m_wnd)
        return;
    const HWND wnd = m_wnd;
    m_wnd = nullptr;
    Table& table = Subclassed();
    std::lock_guard<std::mutex> lock(table.lock);
    const auto found = table.entries.find(wnd);
    if (found == table.entries.end() || found->second.object != this)
        return;
    if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(wnd, GWLP_WNDPROC)) == SubclassProc)
    {
        ::SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(found->second.previous));
        table.entries.erase(found);
    }
    else
        found->second.object = nullptr; // a later subclass calls ours: it hands every message on
}

CKSubclassWnd* CKSubclassWnd::FromHandle(HWND wnd)
{
    Entry entry;
    return wnd && Find(wnd, entry) ? entry.object : nullptr;
}

LRESULT CKSubclassWnd::DefProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    Entry entry;
    return Find(m_wnd, entry) && entry.previous
               ? ::CallWindowProcW(entry.previous, m_wnd, message, wParam, lParam)
               : ::DefWindowProcW(m_wnd, message, wParam, lParam);
}

LRESULT CALLBACK CKSubclassWnd::SubclassProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    Entry entry;
    if (!Find(wnd, entry) || !entry.previous)
        return ::DefWindowProcW(wnd, message, wParam, lParam);
    if (message == WM_NCDESTROY)
    {
        const LRESULT result = ::CallWindowProcW(entry.previous, wnd, message, wParam, lParam);
        Table& table = Subclassed();
        std::lock_guard<std::mutex> lock(table.lock);
        const auto found = table.entries.find(wnd);
        if (found != table.entries.end())
        {
            if (found->second.object && found->second.object->m_wnd == wnd)
                found->second.object->m_wnd = nullptr;
            table.entries.erase(found);
        }
        return result;
    }
    CKSubclassWnd* self = entry.object;
    if (!self)
        return ::CallWindowProcW(entry.previous, wnd, message, wParam, lParam);
    // A handler that failed has been recorded at the boundary; its message counts as handled.
    bool handled = false, returned = false;
    const LRESULT result = KWindowBoundary::Run(L"CKSubclassWnd::SubclassProc", LRESULT(0), [&] {
        const LRESULT r = self->WindowProc(message, wParam, lParam, handled);
        returned = true;
        return r;
    });
    if (handled || !returned)
        return result;
    if (message == WM_NCPAINT && !HasFrame(wnd))
        return 0;
    return ::CallWindowProcW(entry.previous, wnd, message, wParam, lParam);
}

bool CKSubclassWnd::HasFrame(HWND wnd)
{
    // A control whose window is all client has no frame to paint: the platform's own handler still
    // takes a window drawing context for it, several round trips to the window server each time.
    RECT window{}, client{};
    if (!::GetWindowRect(wnd, &window) || !::GetClientRect(wnd, &client))
        return true;
    return window.right - window.left != client.right || window.bottom - window.top != client.bottom;
}

bool CKSubclassWnd::OnReflectedMessage(UINT, WPARAM, LPARAM, LRESULT&)
{
    return false;
}

bool CKSubclassWnd::ReflectToControl(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    KMETHOD_BEGIN(L"CKSubclassWnd::ReflectToControl")
    HWND control = nullptr;
    // Each message carries its control in another place. WM_MEASUREITEM names only an id, which is
    // looked up in the parent. A WM_COMMAND from a menu has a null lParam, so FromHandle gives
    // null and the answer is false.
    switch (message)
    {
    case WM_DRAWITEM:
        control = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
        break;
    case WM_MEASUREITEM:
        control = ::GetDlgItem(parent, int(reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlID));
        break;
    case WM_NOTIFY:
        control = reinterpret_cast<const NMHDR*>(lParam)->hwndFrom;
        break;
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
        control = reinterpret_cast<HWND>(lParam);
        break;
    default:
        return false;
    }
    CKSubclassWnd* target = FromHandle(control);
    return target && target->OnReflectedMessage(message, wParam, lParam, result);
    KMETHOD_END
}
