// The process entry: everything else lives in the library, where the tests reach it.
#include "KInstallerApp.h"
#include "KLogging.h"
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandTail, int)
{
    // Before anything logs: the identity names the logging key that governs every run.
    CKLogging::SetApplicationName(CKInstallerApp::ApplicationName);
    CKLogging::SetApplicationVersion(CKInstallerApp::ApplicationVersion);
    CKInstallerApp app;
    app.SetConsole(KWriteToParentConsole);
    return app.Run(commandTail ? commandTail : L"");
}
