#pragma once
#include <windows.h>

// Takes over an existing window's messages; what WindowProc leaves unhandled goes on to the previous
// procedure. The subclass is removed when the window is destroyed or the object goes.
class CKSubclassWnd
{
public:
    CKSubclassWnd() = default;
    virtual ~CKSubclassWnd();
    CKSubclassWnd(const CKSubclassWnd&) = delete;
    CKSubclassWnd& operator=(const CKSubclassWnd&) = delete;

    virtual void SubclassWindow(HWND wnd);
    void UnsubclassWindow() noexcept;
    HWND GetHwnd() const { return m_wnd; }
    // The object that subclassed a window through this class, or null.
    static CKSubclassWnd* FromHandle(HWND wnd);

protected:
    // Set handled to answer the message here; runs inside the window boundary.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) = 0;
    // The previous procedure's answer.
    LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR data) noexcept;
    HWND m_wnd = nullptr;
};
