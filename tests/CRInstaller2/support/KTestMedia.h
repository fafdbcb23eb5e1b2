#pragma once
// A small installation medium in a temporary folder that passes every validator test; tests
// change its text to provoke one fault at a time.
#include "KTestSupport.h"
#include <string>

namespace ktest
{
extern const char* const GoodSetupConfig;

class TestMedia
{
public:
    // Writes the configuration (the good one unless given) and every file it names.
    explicit TestMedia(const std::string& setupConfig = GoodSetupConfig);
    ~TestMedia();
    const std::wstring& Path() const { return m_dir.Path(); }
    std::wstring operator/(const std::wstring& name) const { return m_dir / name; }
    // The good configuration with every occurrence of from replaced.
    static std::string Edited(const std::string& from, const std::string& to);

private:
    TempDir m_dir;
    std::wstring m_previousDirectory;
};
} // namespace ktest
