#pragma once
// nginx (Debian's nginx-light) serving one folder on a loopback port, started by the test itself
// through tests/support/knginx.py with the configuration tests/support/nginx-site.conf.in: a real
// production server's ranges, ETags and content types. Stopped when the object goes, also when the
// test fails; a test process that dies leaves it running for ten minutes at most.
#include <string>
#include <vector>

namespace ktest
{
class NginxServer
{
public:
    // root: Windows path of the folder served.
    explicit NginxServer(const std::wstring& root);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int Port() const { return m_port; }
    // "http://127.0.0.1:PORT" + path (path starts with "/").
    std::wstring Url(const std::wstring& path) const;
    // The requests served so far, one line each:
    // "GET /path HTTP/1.1 206 range="bytes=10-" sent=90 type="application/octet-stream"".
    std::vector<std::string> Requests() const;

private:
    std::wstring m_prefix;   // nginx's own folder: configuration, pid file, logs, temporary files
    std::wstring m_portFile; // the wrapper stops nginx when this goes
    int m_port = 0;
};
} // namespace ktest
