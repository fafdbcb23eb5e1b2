#pragma once
#include "KGdiHandle.h"
#include <string>
#include <windows.h>

// The window-system operations the toolkit and the wizard rely on beyond plain Win32 calls.
class CKWindowServices
{
public:
    // Waits for the handle while the calling thread keeps handling messages sent to its windows
    // (a worker's cross-thread SendMessage must not dead-lock against this wait). Returns the wait result.
    static DWORD WaitWithMessages(HANDLE handle, DWORD milliseconds);
    // Delivers every message waiting for the thread's windows (posted and sent); false after WM_QUIT.
    static bool PumpMessages();

    static HWND FindTopLevelWindow(const std::wstring& className);
    // A rounded rectangle over the whole window; the window owns the region afterwards.
    static void SetRoundRegion(HWND wnd, int cornerWidth, int cornerHeight);
    // Hands a 32-bit premultiplied picture to a layered window at its current position.
    static void UpdateLayered(HWND wnd, HBITMAP picture, SIZE size, BYTE alpha = 255);

    // The vertical logical pixels per inch of the screen divided by 96.
    static double GetDisplayScale();

    // Compiled help: command 0 opens the default topic, 15 the context id.
    static HWND OpenHelp(HWND owner, const std::wstring& file, UINT command, DWORD_PTR data);
    // The shell's "open" verb for an address; false when the shell refused.
    static bool ShellOpen(HWND owner, const std::wstring& address);

    // Paints the part of the parent's background that lies under child into dc (whose origin is the
    // child's client origin): the parent answers PaintBackgroundMessage (wParam the context, lParam
    // the child) when it paints backgrounds itself, otherwise it erases as usual.
    static void PaintParentBackground(HWND child, HDC dc);
    static UINT PaintBackgroundMessage();
    // The child's client rectangle in its parent's client coordinates.
    static RECT RectInParent(HWND child);
    // The child's window rectangle (frame included) in its parent's client coordinates, left < right
    // also in a mirrored parent.
    static RECT WindowRectInParent(HWND child);

    // A 32-bit top-down section of the size; bits receives the first pixel.
    static KBitmapHandle CreateDibSection(int width, int height, void** bits);
    // The description of a 32-bit top-down picture of that size (rows first to last in memory).
    static BITMAPINFO TopDownInfo(int width, int height);
};
