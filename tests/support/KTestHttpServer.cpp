/*
 * Runs a Python server on the host from inside Wine and learns its port through a file. The
 * constructor passes the port file's host path on the command line, then polls that file until it
 * holds a number, on which Url builds. The file is also the stop signal, so it has to stay in
 * place until the destructor deletes it.
 */
#include "KTestHttpServer.h"
#include "KTestSupport.h"
#include <stdexcept>
#include <windows.h>

namespace ktest
{
std::string UnixPath(const std::wstring& windowsPath)
{
    using Fn = char*(CDECL*)(const wchar_t*);
    // Looked up at run time because only Wine's kernel32 exports it; on Windows the pointer is
    // null and the call throws.
    static Fn fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn)
        throw std::runtime_error("not running under Wine");
    char* p = fn(windowsPath.c_str());
    if (!p)
        throw std::runtime_error("no host path");
    std::string s = p;
    HeapFree(GetProcessHeap(), 0, p);
    return s;
}

bool StartHostProgram(const std::wstring& commandLine)
{
    // CreateProcessW may write into its command line buffer, so it gets a copy.
    std::wstring cmd = commandLine;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

namespace
{
std::wstring Widen(const std::string& s)
{
    std::wstring w;
    for (char c : s)
        w += wchar_t(static_cast<unsigned char>(c));
    return w;
}
} // namespace

HttpServer::HttpServer(const Options& options) : m_https(options.https)
{
    static LONG counter = 0;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    m_portFile = std::wstring(tmp) + L"khttp_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(InterlockedIncrement(&counter)) + L".port";
    // A file left by an earlier process with the same id would be read as this server's port.
    DeleteFileW(m_portFile.c_str());
    std::wstring cmd = L"Z:\\usr\\bin\\python3 \"" + Widen(KTEST_SUPPORT_DIR) + L"/khttpserver.py\" --port-file \"" +
                       Widen(UnixPath(m_portFile)) + L"\" --idle 600";
    if (!options.root.empty())
        cmd += L" --root \"" + Widen(UnixPath(options.root)) + L"\"";
    if (options.https)
        cmd += L" --https \"" + Widen(KTEST_CERT_DIR) + L"/server.crt\" \"" + Widen(KTEST_CERT_DIR) + L"/server.key\"";
    if (options.rate)
        cmd += L" --rate " + std::to_wstring(options.rate);
    if (!StartHostProgram(cmd))
        throw std::runtime_error("cannot start the test server");
    // At most 300 pauses of 50 ms, about 15 seconds; empty text means the port is not there yet.
    for (int i = 0; i < 300 && m_port == 0; ++i)
    {
        std::string text = ReadBytes(m_portFile);
        if (!text.empty())
            m_port = atoi(text.c_str());
        else
            Sleep(50);
    }
    if (m_port == 0)
        throw std::runtime_error("the test server did not start");
}

HttpServer::~HttpServer()
{
    DeleteFileW(m_portFile.c_str()); // the server notices and ends
}

std::wstring HttpServer::Url(const std::wstring& path, const std::wstring& host) const
{
    return std::wstring(m_https ? L"https" : L"http") + L"://" + host + L":" + std::to_wstring(m_port) + path;
}
} // namespace ktest
