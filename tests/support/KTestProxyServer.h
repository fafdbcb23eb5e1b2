#pragma once
// A real HTTP proxy (tinyproxy, through tests/support/kproxy.py) on loopback, started by the test.
#include <string>
#include <vector>

namespace ktest
{
class ProxyServer
{
public:
    struct Options
    {
        // Both set: the proxy asks every client for these credentials (answers 407 without them).
        std::string basicAuthUser, basicAuthPassword;
    };

    explicit ProxyServer(const Options& options);
    ProxyServer() : ProxyServer(Options{}) {}
    ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    int Port() const { return m_port; }
    // "127.0.0.1:PORT", as the proxy settings name it.
    std::wstring Address() const;
    // The request lines the proxy was sent so far, in order ("GET http://host:port/path HTTP/1.1").
    std::vector<std::string> Requests() const;

private:
    std::wstring m_portFile;
    std::wstring m_logFile;
    int m_port = 0;
};
} // namespace ktest
