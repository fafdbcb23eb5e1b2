#pragma once
// A loopback update server for whole runs: a configuration signed with the development key
// offering one web program W, a tampered copy, a slow one, and the packages they name.
#include "KTestHttpServer.h"
#include "KTestSha1.h"
#include "KTestSupport.h"
#include <memory>
#include <string>

namespace ktest
{
// The configuration signed with the development key.
std::wstring SignedWithDevKey(const std::wstring& xml);

struct UpdateSite
{
    // rate: bytes per second for every file, 0 unlimited.
    explicit UpdateSite(int rate = 0);

    // A configuration offering the program id (version 1.5), its setup the file at path on the
    // server, which is a copy of file; the fixture installs it into installs\id.
    std::wstring WebProgram(const std::wstring& id, const std::wstring& path, const std::wstring& file);
    // Signs the configuration into the served folder; tamper changes a signed text afterwards.
    void Write(const std::wstring& name, const std::wstring& xml, bool tamper);
    // The "updateserver" element pointing at the served file.
    std::wstring ServerElement(const std::wstring& file) const;
    // A licence and the server element, for the top of a medium's configuration.
    std::wstring Top(const std::wstring& file) const;

    TempDir root, installs;
    std::unique_ptr<HttpServer> server;
};
} // namespace ktest
