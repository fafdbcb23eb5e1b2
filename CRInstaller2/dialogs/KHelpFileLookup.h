#pragma once
#include <string>

// The wizard's compiled help file for a help language, beside the program (in "help" or in
// "..\help"). Looked up once per language: a file that is not there takes the platform long to
// rule out.
class CHelpFileLookup
{
public:
    // The file for the language; empty when there is none.
    const std::wstring& Get(const std::wstring& language);
    // The search itself, in the program's folder.
    static std::wstring Find(const std::wstring& language);

private:
    bool m_known = false;
    std::wstring m_language;
    std::wstring m_file;
};
