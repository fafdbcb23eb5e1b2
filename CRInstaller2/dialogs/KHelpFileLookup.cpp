/*
 * Finds the help file for a language by trying two places relative to the running program, and
 * remembers the last answer, an empty one included. Get searches again only when the language
 * differs from the remembered one.
 */
#include "KHelpFileLookup.h"
#include "KFileUtilities.h"
#include "KMethodGuard.h"
#include <windows.h>

namespace
{
std::wstring ModuleFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    // The call returns the length without the terminator, so the resize cuts the buffer down to
    // the path itself.
    path.resize(::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
    return CKFileUtilities::GetPathFromFilename(path);
}
} // namespace

const std::wstring& CHelpFileLookup::Get(const std::wstring& language)
{
    KMETHOD_BEGIN(L"CHelpFileLookup::Get")
    if (m_known && m_language == language)
        return m_file;
    m_known = true;
    m_language = language;
    m_file = Find(language);
    return m_file;
    KMETHOD_END
}

std::wstring CHelpFileLookup::Find(const std::wstring& language)
{
    KMETHOD_BEGIN(L"CHelpFileLookup::Find")
    const std::wstring base = ModuleFolder();
    for (const wchar_t* pattern :
         {L"help\\Valdor_Cirrus_Help_%s.chm", L"..\\help\\Valdor_Cirrus_Help_%s.chm"})
    {
        std::wstring relative = pattern;
        relative.replace(relative.find(L"%s"), 2, language);
        const std::wstring path = CKFileUtilities::MakeAbsolutePath(base, relative);
        if (CKFileUtilities::FileExists(path))
            return path;
    }
    return std::wstring();
    KMETHOD_END
}
