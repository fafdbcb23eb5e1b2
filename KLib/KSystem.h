#pragma once
#include <string>
#include <windows.h>

class CKSystem
{
public:
    // A kernel object name from any text (a file path, a window class): alphanumerics upper-cased,
    // everything else "_", cut from the front to fit, with "Global\" for the global namespace.
    static std::wstring MakeKernelObjectName(const std::wstring& name, bool global);

    // Limits the process's library search to the system folder, so that a library planted beside
    // the program or in the current folder is never loaded; call before loading anything.
    static void RestrictLibrarySearch();
    // Loads a platform library by its full path in the system folder; null with the error set
    // when it is missing.
    static HMODULE LoadSystemLibrary(const std::wstring& fileName);
};

// Ends the session with the given ExitWindowsEx flags after enabling the shutdown privilege.
// False when the privilege or the request failed.
bool ShutdownSystem(UINT flags);
