#pragma once
#include <windows.h>

// Takes over an existing window's messages; what WindowProc leaves unhandled goes on to the previous
// procedure. The subclass is removed when the window is destroyed or the object goes.
//
// The window procedure is replaced directly and the object is found in a table of the process: the
// platform's subclass helper reads a window property for every message, and a property read is a
// round trip to the window server.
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

    // Messages the parent receives on the control's behalf (WM_DRAWITEM, WM_MEASUREITEM, control
    // colours, notifications); a skinned dialog hands them on here. True when answered.
    virtual bool OnReflectedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Hands a parent's message on to the control it concerns; false when that control is not ours.
    static bool ReflectToControl(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

protected:
    // Set handled to answer the message here; runs inside the window boundary.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) = 0;
    // The previous procedure's answer.
    LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    // False when the window's client area is all of it: its frame, scroll bars and edges are none.
    static bool HasFrame(HWND wnd);
    static LRESULT CALLBACK SubclassProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    HWND m_wnd = nullptr;
};
