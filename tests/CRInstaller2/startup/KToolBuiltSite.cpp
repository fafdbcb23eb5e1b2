/*
 * Makes an update site for a test by running the site tool as a separate process, and starts the
 * installer against such a site. Build writes a setup package and a template describing it, hands
 * both to the tool and keeps the tool's output; PackagePath then reads the result back from the
 * generated configuration, so it needs a Build that succeeded. Both programs go through one
 * process runner with a time limit.
 */
#include "KToolBuiltSite.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KTestMedia.h"
#include "KWizardMedia.h"
#include <gtest/gtest.h>

namespace ktest
{
namespace
{
// Returns the program's exit code, 0xFFFFFFFE when it could not be started, or 0xFFFFFFFF when it
// ran out of time.
DWORD RunProgramOutput(const std::wstring& exe, const std::wstring& args, const std::wstring& folder,
                       DWORD milliseconds, HANDLE output)
{
    // CreateProcessW may write into the command line, so it gets a modifiable string of its own.
    std::wstring commandLine = Quote(exe) + L" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (output)
    {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = si.hStdError = output;
    }
    PROCESS_INFORMATION pi{};
    // Handles are inherited only when there is an output file, since the child needs that one. An
    // empty folder becomes null, and the child then starts in the caller's current directory.
    if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, output != nullptr, CREATE_NO_WINDOW,
                        nullptr, folder.empty() ? nullptr : folder.c_str(), &si, &pi))
        return DWORD(-2);
    KHandle process(pi.hProcess), thread(pi.hThread);
    if (WaitForSingleObject(process.get(), milliseconds) == WAIT_TIMEOUT)
    {
        // TerminateProcess only requests the end, so a second wait gives the process time to go
        // and let go of its files.
        TerminateProcess(process.get(), 99);
        WaitForSingleObject(process.get(), 10000);
        return 0xFFFFFFFF;
    }
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.get(), &code);
    return code;
}
} // namespace

DWORD RunProgram(const std::wstring& exe, const std::wstring& args, const std::wstring& folder,
                 DWORD milliseconds)
{
    return RunProgramOutput(exe, args, folder, milliseconds, nullptr);
}

DWORD RunUnattendedFrom(const std::wstring& siteUrl, const std::wstring& medium)
{
    return RunProgram(KTEST_BUILT("CRInstaller2/CRInstaller2.exe"), L"/q /url " + siteUrl, medium, 150000);
}

std::string WebInstallerConfig()
{
    std::string text = GoodSetupConfig;
    // Cuts from the opening tag through the end of the closing one; both must be present in the
    // configuration.
    const size_t from = text.find("<programs>"), to = text.find("</programs>");
    text.erase(from, to + std::string("</programs>").size() - from);
    return text;
}

DWORD ToolBuiltSite::Build(const Program& program, const std::wstring& extraArgs)
{
    CreateDirectoryW((packages / L"setup").c_str(), nullptr);
    std::string setup = ReadBytes(SetupFixture());
    setup.append(program.extraBytes, '\x5a'); // after the image: the setup runs as before
    WriteBytes(packages / L"setup\\backup.exe", setup);

    std::wstring attributes = program.recordVersion
                                  ? RecordingFixtureSetup(L"0 0", program.target, program.id, program.version)
                                  : FixtureSetup(L"0 0", program.target);
    // The attributes name the fixture by its full path. It is replaced by the path of the copy
    // inside the packages folder, which the tool is given with --packages.
    const std::wstring fixture = XmlQuote(SetupFixture());
    attributes.replace(attributes.find(fixture), fixture.size(), L"setup\\backup.exe");
    Prog p{program.id, L"vendor=\"valdor\" default=\"true\"",
           attributes + L" ticks=\"10\" installed-size=\"10\""};
    p.version = program.version;
    if (program.recordVersion)
        p.versionAttrs = VersionValue(program.id);
    WriteBytes(work / L"template.xml",
               KWideToUtf8(L"<setupconfig><programs>" + p.Xml() + L"</programs></setupconfig>"));

    const std::wstring outputFile = work / L"tool-output.txt";
    // The handle must be inheritable, or the child could not write to it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    DWORD code = DWORD(-2);
    {
        KFileHandle out(CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, CREATE_ALWAYS, 0, nullptr));
        // extraArgs is appended as it stands, so it has to begin with a space, as the default
        // does.
        code = RunProgramOutput(KTEST_BUILT("tools/KSiteTool.exe"),
                                L"--template " + Quote(work / L"template.xml") + L" --packages " +
                                    Quote(packages.Path()) + L" --key " +
                                    Quote(KTEST_BUILT("devkeys/update-signing.key")) + L" --certificate " +
                                    Quote(KTEST_BUILT("devkeys/update-signing.cer")) + L" --out " +
                                    Quote(site.Path()) + extraArgs,
                                L"", 120000, out.get());
    }
    output = ReadBytes(outputFile);
    return code;
}

std::wstring ToolBuiltSite::PackagePath() const
{
    const std::string config = ReadBytes(site / L"internetupdate.xml");
    const size_t at = config.find("path=\"packages/");
    if (at == std::string::npos)
        return std::wstring();
    // The 6 skips path=" so that the result starts at packages/ and runs up to the closing quote.
    const size_t start = at + 6;
    const std::string path = config.substr(start, config.find('"', start) - start);
    return std::wstring(path.begin(), path.end());
}
} // namespace ktest
