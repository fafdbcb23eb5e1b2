// Brings up Wine's desktop process before any test opens a window: the first window of a session
// starts it, and two processes doing that at the same moment can leave one of them hanging at exit.
#include <windows.h>

int main()
{
    if (!GetDesktopWindow())
        return 1;
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 1;
    DestroyWindow(window);
    return 0;
}
