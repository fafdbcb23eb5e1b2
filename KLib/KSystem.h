#pragma once
#include <string>
#include <windows.h>

class CKSystem
{
public:
    // A kernel object name from any text (a file path, a window class): alphanumerics upper-cased,
    // everything else "_", cut from the front to fit, with "Global\" for the global namespace.
    static std::wstring MakeKernelObjectName(const std::wstring& name, bool global);
};

// Ends the session with the given ExitWindowsEx flags after enabling the shutdown privilege.
// False when the privilege or the request failed.
bool ShutdownSystem(UINT flags);
