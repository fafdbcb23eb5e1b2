// The process entry: everything else lives in the library, where the tests reach it.
#include "KInstallerApp.h"
#include "KLogging.h"
#include "KSystem.h"
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandTail, int)
{
    // Before anything logs: the identity names the logging key that governs every run.
    CKLogging::SetApplicationName(CKInstallerApp::ApplicationName);
    CKLogging::SetApplicationVersion(CKInstallerApp::ApplicationVersion);
    // Before anything loads a library: none may come from the medium's or the download's folder.
    CKSystem::RestrictLibrarySearch();
    CKInstallerApp app;
    app.SetConsole(KWriteToParentConsole);
    return app.Run(commandTail ? commandTail : L"");
}
