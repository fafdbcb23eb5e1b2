#pragma once
// The programs and packages the build makes for the tests.
#include <string>

namespace ktest
{
// The stand-in for EXE setups: "<ms> <exit code> [folder]" waits, marks the folder as installed
// and exits with the code.
std::wstring SetupFixture();
// The file by which the setup stand-in marks a folder as installed.
std::wstring Marker(const std::wstring& folder);
// An installer package built for the tests in a folder of tests/ (e.g. "config", "engine").
std::wstring Package(const std::wstring& suite, const std::wstring& name);
} // namespace ktest
