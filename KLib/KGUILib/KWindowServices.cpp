/*
 * Static helpers around Win32 calls for waiting, message pumping, window shape, display scale,
 * help, bitmaps and parent backgrounds. They keep no state between calls except the id of one
 * registered message. Failures to set up a region, a layered window or a bitmap throw, while
 * ShellOpen reports its failure through the return value.
 */
#include "KWindowServices.h"
#include <utility>
#include "KMethodGuard.h"
#include <htmlhelp.h>
#include <shellapi.h>

DWORD CKWindowServices::WaitWithMessages(HANDLE handle, DWORD milliseconds)
{
    KMETHOD_BEGIN(L"CKWindowServices::WaitWithMessages")
    const ULONGLONG start = ::GetTickCount64();
    for (;;)
    {
        DWORD left = INFINITE;
        if (milliseconds != INFINITE)
        {
            const ULONGLONG spent = ::GetTickCount64() - start;
            // Recomputed on each round so that a stream of sent messages cannot stretch the wait:
            // with a limit of 1000 and 300 ms spent, 700 remain. Once the time is used up, 0 makes
            // the next wait a mere poll.
            left = spent >= milliseconds ? 0 : DWORD(milliseconds - spent);
        }
        const DWORD r = ::MsgWaitForMultipleObjectsEx(1, &handle, left, QS_SENDMESSAGE, 0);
        // With one handle, WAIT_OBJECT_0 + 1 means that a sent message has arrived. Anything else,
        // including a timeout or a failure, goes to the caller.
        if (r != WAIT_OBJECT_0 + 1)
            return r;
        // Sent messages are delivered inside PeekMessage; nothing is removed from the queue.
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    KMETHOD_END
}

bool CKWindowServices::PumpMessages()
{
    KMETHOD_BEGIN(L"CKWindowServices::PumpMessages")
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        // PM_REMOVE has taken WM_QUIT off the queue, so it is posted again for the outer message
        // loop to end as well.
        if (msg.message == WM_QUIT)
        {
            ::PostQuitMessage(int(msg.wParam));
            return false;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return true;
    KMETHOD_END
}

HWND CKWindowServices::FindTopLevelWindow(const std::wstring& className)
{
    KMETHOD_BEGIN(L"CKWindowServices::FindTopLevelWindow")
    return ::FindWindowW(className.c_str(), nullptr);
    KMETHOD_END
}

void CKWindowServices::SetRoundRegion(HWND wnd, int cornerWidth, int cornerHeight)
{
    KMETHOD_BEGIN(L"CKWindowServices::SetRoundRegion")
    RECT rc;
    if (!::GetWindowRect(wnd, &rc))
        throw K_WIN32_ERROR(KE_INVALID_PARAMETER);
    // Region coordinates start at the window's own corner. GDI leaves out the right and bottom
    // edges, so a window 200 wide passes 201.
    KRegionHandle region(::CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1,
                                              cornerWidth, cornerHeight));
    if (!region)
        throw K_WIN32_ERROR(KE_UNDEFINED);
    // Ownership passes to the window only on success; otherwise the handle still deletes the
    // region.
    if (::SetWindowRgn(wnd, region.get(), TRUE))
        region.release(); // the window owns it now
    KMETHOD_END
}

void CKWindowServices::UpdateLayered(HWND wnd, HBITMAP picture, SIZE size, BYTE alpha)
{
    KMETHOD_BEGIN(L"CKWindowServices::UpdateLayered")
    KMemDC dc(::CreateCompatibleDC(nullptr));
    // Declared after dc and therefore destroyed before it, while the context still exists.
    KSelectObject select(dc.get(), picture);
    RECT rc;
    ::GetWindowRect(wnd, &rc);
    // The current position is passed back as the destination, so the window does not move.
    POINT dest{rc.left, rc.top}, src{0, 0};
    // The constant alpha multiplies the per-pixel alpha: 255 leaves the picture unchanged, 128
    // shows it at about half strength.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    if (!::UpdateLayeredWindow(wnd, nullptr, &dest, &size, dc.get(), &src, 0, &blend, ULW_ALPHA))
        throw K_WIN32_ERROR(KE_UNDEFINED);
    KMETHOD_END
}

double CKWindowServices::GetDisplayScale()
{
    KMETHOD_BEGIN(L"CKWindowServices::GetDisplayScale")
    KWindowDC screen(nullptr);
    // 120 dpi gives 1.25 and 144 gives 1.5; when no screen context is available, 96 yields 1.0.
    const int dpi = screen.get() ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
    return dpi > 0 ? dpi / 96.0 : 1.0;
    KMETHOD_END
}

HWND CKWindowServices::OpenHelp(HWND owner, const std::wstring& file, UINT command, DWORD_PTR data)
{
    KMETHOD_BEGIN(L"CKWindowServices::OpenHelp")
    return ::HtmlHelpW(owner, file.c_str(), command, data);
    KMETHOD_END
}

// ShellExecute signals success by a value above 32, which is not a real instance handle.
bool CKWindowServices::ShellOpen(HWND owner, const std::wstring& address)
{
    KMETHOD_BEGIN(L"CKWindowServices::ShellOpen")
    return reinterpret_cast<INT_PTR>(
               ::ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
    KMETHOD_END
}

BITMAPINFO CKWindowServices::TopDownInfo(int width, int height)
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    // A negative height makes the rows run from top to bottom in memory.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

KBitmapHandle CKWindowServices::CreateDibSection(int width, int height, void** bits)
{
    KMETHOD_BEGIN(L"CKWindowServices::CreateDibSection")
    BITMAPINFO bi = TopDownInfo(width, height);
    void* p = nullptr;
    KBitmapHandle bmp(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0));
    if (!bmp)
        throw K_WIN32_ERROR(KE_UNDEFINED).AddInfo(L"width", width, false).AddInfo(L"height", height, false);
    // The pixels belong to the section, so the pointer is valid only while the returned bitmap
    // exists. Callers that do not need it may pass null.
    if (bits)
        *bits = p;
    return bmp;
    KMETHOD_END
}

UINT CKWindowServices::PaintBackgroundMessage()
{
    // Registering the same string gives the same id throughout the session, so separate modules
    // agree on the message.
    static const UINT message = ::RegisterWindowMessageW(L"KGUILib.PaintBackground");
    return message;
}

RECT CKWindowServices::RectInParent(HWND child)
{
    RECT rc{};
    ::GetClientRect(child, &rc);
    ::MapWindowPoints(child, ::GetParent(child), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

RECT CKWindowServices::WindowRectInParent(HWND child)
{
    RECT rc{};
    ::GetWindowRect(child, &rc);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rc), 2);
    // A mirrored parent maps right to left.
    if (rc.left > rc.right)
        std::swap(rc.left, rc.right);
    return rc;
}

void CKWindowServices::PaintParentBackground(HWND child, HDC dc)
{
    KMETHOD_BEGIN(L"CKWindowServices::PaintParentBackground")
    HWND parent = ::GetParent(child);
    if (!parent)
        return;
    const RECT rc = RectInParent(child);
    // Shifts the origin so that the parent can draw in its own coordinates: for a child at (40,
    // 30), the parent's point (40, 30) lands on the child's (0, 0). The old origin is kept to be
    // restored afterwards.
    POINT old{};
    ::OffsetViewportOrgEx(dc, -rc.left, -rc.top, &old);
    // A nonzero answer means the parent has painted; zero, the default for an unknown message,
    // falls back to the ordinary erase.
    if (!::SendMessageW(parent, PaintBackgroundMessage(), reinterpret_cast<WPARAM>(dc),
                        reinterpret_cast<LPARAM>(child)))
        ::SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ::SetViewportOrgEx(dc, old.x, old.y, nullptr);
    KMETHOD_END
}
