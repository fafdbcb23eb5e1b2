// The process entry: everything else lives in the library, where the tests reach it.
#include "KInstallerApp.h"
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandTail, int)
{
    CKInstallerApp app;
    app.SetConsole(KWriteToParentConsole);
    return app.Run(commandTail ? commandTail : L"");
}
