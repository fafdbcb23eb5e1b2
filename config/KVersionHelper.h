#pragma once
#include <string>
#include <windows.h>

// Dotted version strings and the system facts they are tested against. Versions stay strings
// everywhere; only Compare interprets them.
class CKVersionHelper
{
public:
    // -1 when a is lower, 1 when higher, 0 when equal; component by component as signed 32-bit
    // numbers, a missing component counting as 0. Never fails.
    static int Compare(const std::wstring& a, const std::wstring& b);

    static OSVERSIONINFOEXW GetVersion();
    // "major.minor.build", e.g. "6.1.7601".
    static std::wstring GetVersionString();
    // The native processor architecture code (0 x86, 9 x64), also from a 32-bit process; 0 when
    // the system cannot tell.
    static WORD GetWindowsArchitecture();

    // The fixed file version of a version resource as "a.b.c.d"; raises when there is none.
    static std::wstring GetFileVersion(const std::wstring& path);
    static std::wstring GetRunningExeVersion();
};
