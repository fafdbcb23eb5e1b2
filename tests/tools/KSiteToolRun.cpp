/*
 * Runs the site tool as a child process and gives the tests its exit code and output, then serves
 * what it built. SiteFolders turns its temporary folders and keys into the tool's arguments, and
 * finds the configuration and packages in the output folder afterwards. ServedSite puts that
 * folder behind a loopback server and runs the product's update check on it, with ConfigRecorder
 * holding the test until the callback has come. A test builds first, then serves, checks and
 * loads, since each step reads what the one before left.
 */
#include "KSiteToolRun.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KUpdateSiteBuilder.h"
#include <gtest/gtest.h>

namespace ktest
{
ToolRun RunSiteTool(const std::wstring& args)
{
    ToolRun run;
    TempDir dir;
    const std::wstring outputFile = dir / L"output.txt";
    // The handle has to be inheritable, and CreateProcessW told to inherit, or the child could not
    // write to this file.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    KFileHandle output(CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, CREATE_ALWAYS, 0, nullptr));
    std::wstring cmd = Quote(KTEST_BUILT("tools/KSiteTool.exe")) + L" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    // Both streams share one file, so messages from either end up in run.output.
    si.hStdOutput = si.hStdError = output.get();
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
    {
        ADD_FAILURE() << "the tool did not start, error " << GetLastError();
        return run;
    }
    KHandle process(pi.hProcess), thread(pi.hThread);
    // After two minutes without an end the exit code reads STILL_ACTIVE (259), which is none of
    // the tool's 0, 1 or 2.
    WaitForSingleObject(process.get(), 120000);
    GetExitCodeProcess(process.get(), &run.code);
    output.reset();
    run.output = ReadBytes(outputFile);
    return run;
}

void SiteFolders::WriteTemplate(const std::string& text) const
{
    WriteBytes(work / L"template.xml", text);
}

std::wstring SiteFolders::Args(const std::wstring& extra, const std::wstring& outFolder) const
{
    return L"--template " + Quote(work / L"template.xml") + L" --packages " + Quote(packages.Path()) +
           L" --key " + Quote(key) + L" --certificate " + Quote(certificate) + L" --out " +
           Quote(outFolder.empty() ? out.Path() : outFolder) + extra;
}

std::wstring SiteFolders::Config() const
{
    return out / CKUpdateSiteBuilder::DefaultConfigName;
}

std::wstring SiteFolders::Published(const std::wstring& name) const
{
    const std::string config = ReadBytes(Config());
    const std::string tail = "/" + KWideToUtf8(name) + "\"";
    const size_t end = config.find(tail);
    // A name that was not found passes npos on to the check below. Otherwise the search goes back
    // from the name to the quote that opens its path.
    const size_t start = end == std::string::npos ? end : config.rfind("\"packages/", end);
    if (start == std::string::npos)
        return std::wstring();
    // Cuts the path out between its quotes. With the opening quote at 10 and "/two.exe" at 22, the
    // tail has 9 characters and the length is 22 + 9 - 2 - 10 = 19: "packages/ab/two.exe".
    const std::string path = config.substr(start + 1, end + tail.size() - 2 - start);
    return out / CKFileUtilities::SetPathSeparator(KUtf8ToWide(path), L'\\');
}

void ConfigRecorder::OnConfigDownloaded(const std::wstring& xml)
{
    std::lock_guard<std::mutex> l(m_lock);
    m_text = xml;
    m_done = true;
}

std::wstring ConfigRecorder::Wait()
{
    // When the time runs out m_text is still empty, which callers read as a refusal.
    WaitUntil(
        [&] {
            std::lock_guard<std::mutex> l(m_lock);
            return m_done;
        },
        std::chrono::minutes(1));
    std::lock_guard<std::mutex> l(m_lock);
    return m_text;
}

ServedSite::ServedSite(const std::wstring& folder)
    : server(HttpServer::Options{folder}), configUrl(server.Url(L"/internetupdate.xml"))
{
}

std::wstring ServedSite::Check()
{
    CKWebUpdateConfig web(true, L"Valdor Cirrus Update Manager");
    ConfigRecorder received;
    web.StartConfigDownload(&received, configUrl);
    return received.Wait();
}

void ServedSite::Load(CKInstallConfig& config, const std::wstring& text) const
{
    config.SetLanguage(L"en-uk");
    // The folder of the configuration's address is the base that its relative package paths are
    // resolved against.
    config.AddProgramConfigs(text, Web, true, CKFileUtilities::GetPathFromFilename(configUrl));
}
} // namespace ktest
