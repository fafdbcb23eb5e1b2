// The yardstick of the start-up benchmark: a plain Win32 program that shows one window.
#include <windows.h>

namespace
{
LRESULT CALLBACK Proc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // The quit message makes GetMessageW return 0, which ends the loop in wWinMain.
    if (message == WM_DESTROY)
    {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(wnd, message, wParam, lParam);
}
} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.lpszClassName = L"KBareWindow";
    wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    RegisterClassW(&wc);
    HWND wnd = CreateWindowExW(0, L"KBareWindow", L"Bare window", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                               CW_USEDEFAULT, 683, 429, nullptr, nullptr, instance, nullptr);
    // A launcher may ask for a hidden start; the window is shown even then.
    ShowWindow(wnd, show == SW_HIDE ? SW_SHOW : show);
    // Paints at once instead of waiting for the message loop.
    UpdateWindow(wnd);
    MSG msg;
    // The comparison with 0 also ends the loop on -1, the error result.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
