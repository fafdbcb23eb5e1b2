#pragma once
// Helpers shared by the test suites: Windows paths of fixtures and throw-away folders.
#include <string>
#include <vector>

namespace ktest
{
// A Linux path as Wine sees it (Z: is the root of the host file system).
std::wstring WinPath(const std::string& linuxPath);

// A fixture beside the calling suite's sources.
#define KTEST_FIXTURE(rel) ::ktest::WinPath(std::string(KTEST_SOURCE_DIR) + "/" + (rel))
// A file produced by the build (fixture executables, generated packages).
#define KTEST_BUILT(rel) ::ktest::WinPath(std::string(KTEST_BINARY_DIR) + "/" + (rel))

// A new empty folder under the temporary directory, removed with everything in it on destruction.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

// Removes a folder tree with raw calls; no error when it is missing.
void RemoveTreeRaw(const std::wstring& dir);

std::string ReadBytes(const std::wstring& path);
// The names of the entries of a folder that contain part.
std::vector<std::wstring> NamesIn(const std::wstring& folder, const std::wstring& part);
void WriteBytes(const std::wstring& path, const std::string& bytes);
// Makes link a new junction (mount point) to the existing folder target; false when that failed.
// Wine 8 makes neither junctions nor symbolic links, but shows a host symbolic link as a linked
// folder: there the link is made on the host.
bool MakeJunction(const std::wstring& link, const std::wstring& target);
// Removes a link made by MakeJunction, not what it points at.
void RemoveJunction(const std::wstring& link);
} // namespace ktest
