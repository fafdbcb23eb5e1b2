/*
 * Runs a proxy as a host program, started through a Python script, and exchanges data with it
 * through two temporary files. The constructor builds the command line, then polls the port file,
 * so a constructed object has a port to connect to. Requests reads the log file afresh on each
 * call and picks the request lines out of it. The destructor deletes both files, and the loss of
 * the port file is the signal to stop.
 */
#include "KTestProxyServer.h"
#include "KTestHttpServer.h"
#include "KTestSupport.h"
#include <stdexcept>
#include <windows.h>

namespace ktest
{
namespace
{
std::wstring Widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}
} // namespace

ProxyServer::ProxyServer(const Options& options)
{
    static LONG counter = 0;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // The process id separates test programs that run at the same time, the counter separates
    // proxies within one program.
    const std::wstring base = std::wstring(tmp) + L"kproxy_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                              std::to_wstring(InterlockedIncrement(&counter));
    m_portFile = base + L".port";
    m_logFile = base + L".log";
    // A port file left by an earlier process with the same id would be taken for this proxy's
    // answer.
    DeleteFileW(m_portFile.c_str());
    DeleteFileW(m_logFile.c_str());
    std::wstring cmd = L"Z:\\usr\\bin\\python3 \"" + Widen(KTEST_SUPPORT_DIR) +
                       L"/kproxy.py\" --port-file \"" + Widen(UnixPath(m_portFile)) + L"\" --log \"" +
                       Widen(UnixPath(m_logFile)) + L"\"";
    if (!options.basicAuthUser.empty())
        cmd += L" --basic-auth " + Widen(options.basicAuthUser) + L" " + Widen(options.basicAuthPassword);
    if (!StartHostProgram(cmd))
        throw std::runtime_error("cannot start the test proxy");
    // At most 300 tries with 50 ms between them, so about 15 seconds.
    for (int i = 0; i < 300 && m_port == 0; ++i)
    {
        std::string text = ReadBytes(m_portFile);
        if (!text.empty())
            m_port = atoi(text.c_str());
        else
            Sleep(50);
    }
    if (m_port == 0)
        throw std::runtime_error("the test proxy did not start (is tinyproxy installed?)");
}

ProxyServer::~ProxyServer()
{
    DeleteFileW(m_portFile.c_str()); // the wrapper notices and stops the proxy
    DeleteFileW(m_logFile.c_str());
}

std::wstring ProxyServer::Address() const
{
    return L"127.0.0.1:" + std::to_wstring(m_port);
}

std::vector<std::string> ProxyServer::Requests() const
{
    // tinyproxy logs each request line as "... Request (file descriptor N): GET http://... HTTP/1.1".
    const std::string marker = "Request (file descriptor ";
    std::vector<std::string> out;
    const std::string log = ReadBytes(m_logFile);
    size_t pos = 0;
    while ((pos = log.find(marker, pos)) != std::string::npos)
    {
        const size_t start = log.find("): ", pos);
        const size_t end = log.find('\n', pos);
        // Moving to the line's end before the check below lets the search go on after a marker
        // that has no request text.
        pos = end == std::string::npos ? log.size() : end;
        if (start == std::string::npos || start > pos)
            continue;
        std::string line = log.substr(start + 3, pos - start - 3);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        out.push_back(line);
    }
    return out;
}
} // namespace ktest
