#pragma once
// An update site built by the operators' tool (tools/KSiteTool.exe, development key) that offers one
// web program, and the installer run on a web-installer medium against it, as a deployment tool
// runs it.
#include "KTestSupport.h"
#include "KTestText.h"
#include <string>
#include <windows.h>

namespace ktest
{
// The exit code, or 0xFFFFFFFF when the program was still running after the time (then ended).
DWORD RunProgram(const std::wstring& exe, const std::wstring& args, const std::wstring& folder,
                 DWORD milliseconds);
// CRInstaller2.exe /q /url <siteUrl> in the medium's folder.
DWORD RunUnattendedFrom(const std::wstring& siteUrl, const std::wstring& medium);

// The test medium with no programs of its own: a web installer.
std::string WebInstallerConfig();

struct ToolBuiltSite
{
    struct Program
    {
        std::wstring id = L"WebBackup";
        std::wstring version = L"1.0";
        std::wstring target;        // the setup writes installed.txt here
        bool recordVersion = false; // the setup records its version where VersionValue(id) reads it
        size_t extraBytes = 0;      // appended to the setup: another package of the same program
    };

    // Builds the site into the folder (it may be served meanwhile) offering the program; returns
    // the tool's exit code, its output in output.
    DWORD Build(const Program& program, const std::wstring& extraArgs = L" --serial 1");
    // The site-relative path of the package the served configuration names ("packages/.../backup.exe").
    std::wstring PackagePath() const;

    TempDir site, packages, work;
    std::string output;
};
} // namespace ktest
