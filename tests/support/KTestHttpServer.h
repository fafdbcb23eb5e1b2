#pragma once
// A loopback HTTP or HTTPS server (tests/support/khttpserver.py) started by the test itself.
#include <string>

namespace ktest
{
class HttpServer
{
public:
    struct Options
    {
        std::wstring root;   // Windows path of the folder served; empty: nothing but the special routes
        bool https = false;  // self-signed certificate made by the build (tests/support/CMakeLists.txt)
        int rate = 0;        // bytes per second for every file, 0 unlimited
    };

    explicit HttpServer(const Options& options);
    HttpServer() : HttpServer(Options{}) {}
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return m_port; }
    // "http://127.0.0.1:PORT" + path (path starts with "/").
    std::wstring Url(const std::wstring& path) const { return Url(path, L"127.0.0.1"); }
    // The same with another name of the loopback host, such as "localhost".
    std::wstring Url(const std::wstring& path, const std::wstring& host) const;

private:
    std::wstring m_portFile;
    std::wstring m_dir;
    int m_port = 0;
    bool m_https = false;
};

// The host path of a Windows path (Wine's own mapping), for handing paths to host programs.
std::string UnixPath(const std::wstring& windowsPath);
// Starts a host program (Wine runs it detached: the call does not wait for it).
bool StartHostProgram(const std::wstring& commandLine);
} // namespace ktest
