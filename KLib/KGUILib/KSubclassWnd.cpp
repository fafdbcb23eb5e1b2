/*
 * Routes a window's messages to a C++ object through the common controls subclass chain.
 * SubclassWindow registers the object twice: as the data SubclassProc receives, and as a window
 * property from which FromHandle finds it again. SubclassProc offers each message except
 * WM_NCDESTROY to WindowProc and passes on what that leaves unhandled. ReflectToControl goes the
 * other way, from a parent's message to the object of the control concerned.
 */
#include "KSubclassWnd.h"
#include "KMethodGuard.h"
#include "KWindowBoundary.h"
#include <commctrl.h>

namespace
{
const UINT_PTR kSubclassId = 0x4B47; // one id for every object of this class
const wchar_t* const kObjectProperty = L"KSubclassWnd";
} // namespace

// The subclass entry and the property hold plain pointers to this object, so both must go before
// its memory does.
CKSubclassWnd::~CKSubclassWnd()
{
    UnsubclassWindow();
}

// An object serves one window at a time, so an earlier one is released first. The handle is stored
// only after success; a failure leaves the object attached to nothing.
void CKSubclassWnd::SubclassWindow(HWND wnd)
{
    KMETHOD_BEGIN(L"CKSubclassWnd::SubclassWindow")
    UnsubclassWindow();
    if (!::SetWindowSubclass(wnd, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
        throw K_WIN32_ERROR(KE_INVALID_PARAMETER);
    m_wnd = wnd;
    ::SetPropW(wnd, kObjectProperty, this);
    KMETHOD_END
}

void CKSubclassWnd::UnsubclassWindow() noexcept
{
    if (m_wnd)
    {
        ::RemoveWindowSubclass(m_wnd, SubclassProc, kSubclassId);
        if (::GetPropW(m_wnd, kObjectProperty) == this)
            ::RemovePropW(m_wnd, kObjectProperty);
    }
    m_wnd = nullptr;
}

// The property was stored from a CKSubclassWnd pointer, so the cast back must name this same type
// and not a derived one.
CKSubclassWnd* CKSubclassWnd::FromHandle(HWND wnd)
{
    return wnd ? static_cast<CKSubclassWnd*>(::GetPropW(wnd, kObjectProperty)) : nullptr;
}

// Lets a WindowProc act both before and after the platform handles a message; such a handler then
// sets handled, or the message would be passed on a second time.
LRESULT CKSubclassWnd::DefProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefSubclassProc(m_wnd, message, wParam, lParam);
}

LRESULT CALLBACK CKSubclassWnd::SubclassProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                             DWORD_PTR data) noexcept
{
    auto* self = reinterpret_cast<CKSubclassWnd*>(data);
    // This is the last message a window gets. It bypasses WindowProc and runs through the rest of
    // the chain before the object lets go of the handle.
    if (message == WM_NCDESTROY)
    {
        const LRESULT result = ::DefSubclassProc(wnd, message, wParam, lParam);
        if (self && self->m_wnd == wnd)
            self->UnsubclassWindow();
        return result;
    }
    // A handler that failed has been recorded at the boundary; its message counts as handled.
    bool handled = false, returned = false;
    const LRESULT result = KWindowBoundary::Run(L"CKSubclassWnd::SubclassProc", LRESULT(0), [&] {
        const LRESULT r = self->WindowProc(message, wParam, lParam, handled);
        returned = true;
        return r;
    });
    // If WindowProc threw, returned is still false, and the message ends here instead of reaching
    // the previous procedure half processed.
    if (handled || !returned)
        return result;
    return ::DefSubclassProc(wnd, message, wParam, lParam);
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
