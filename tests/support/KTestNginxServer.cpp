/*
 * Runs nginx through a Python wrapper on the host and reads back what it served. The constructor
 * hands the wrapper a folder and a port file, then polls the file for the port. Requests reads the
 * access log in that folder, and the destructor deletes the port file and waits for the folder to
 * vanish.
 */
#include "KTestNginxServer.h"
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

NginxServer::NginxServer(const std::wstring& root)
{
    static LONG counter = 0;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // One base gives both names, such as knginx_1234_1 for the folder and knginx_1234_1.port
    // beside it; the counter keeps several servers of one process apart.
    const std::wstring base = std::wstring(tmp) + L"knginx_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                              std::to_wstring(InterlockedIncrement(&counter));
    m_prefix = base;
    m_portFile = base + L".port";
    DeleteFileW(m_portFile.c_str());
    CreateDirectoryW(m_prefix.c_str(), nullptr);
    const std::wstring cmd = L"Z:\\usr\\bin\\python3 \"" + Widen(KTEST_SUPPORT_DIR) +
                             L"/knginx.py\" --root \"" + Widen(UnixPath(root)) + L"\" --prefix \"" +
                             Widen(UnixPath(m_prefix)) + L"\" --port-file \"" + Widen(UnixPath(m_portFile)) +
                             L"\"";
    if (!StartHostProgram(cmd))
        throw std::runtime_error("cannot start nginx's wrapper");
    for (int i = 0; i < 300 && m_port == 0; ++i)
    {
        const std::string text = ReadBytes(m_portFile);
        if (!text.empty())
            m_port = atoi(text.c_str());
        else
            Sleep(50);
    }
    if (m_port == 0)
        throw std::runtime_error("nginx did not start (is nginx-light installed? scripts/install-deps)");
}

NginxServer::~NginxServer()
{
    // This has to come before the wait, as it is what makes the wrapper stop nginx. The wait ends
    // after 200 pauses of 50 ms, about 10 seconds, even if the folder is still there.
    DeleteFileW(m_portFile.c_str());
    // The wrapper removes nginx's folder once nginx has stopped: wait for that, so that no server of
    // this test outlives it.
    for (int i = 0; i < 200 && GetFileAttributesW(m_prefix.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(50);
}

std::wstring NginxServer::Url(const std::wstring& path) const
{
    return L"http://127.0.0.1:" + std::to_wstring(m_port) + path;
}

std::vector<std::string> NginxServer::Requests() const
{
    std::vector<std::string> lines;
    const std::string log = ReadBytes(m_prefix + L"\\access.log");
    size_t start = 0;
    while (start < log.size())
    {
        size_t end = log.find('\n', start);
        // A last line without a newline still counts; start then passes the end and the loop
        // stops.
        if (end == std::string::npos)
            end = log.size();
        if (end > start)
            lines.push_back(log.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
} // namespace ktest
