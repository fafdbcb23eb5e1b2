/*
 * Turns error numbers into text and into HRESULT form. KErrorMessage answers for the library's own
 * codes from a fixed list, while FormatSystemMessage asks the platform's message tables, first in
 * the wanted language, then in the default one, and last in WinHTTP's table. The functions keep no
 * state between calls.
 */
#include "KErrorCodes.h"
#include "KFormat.h"
#include <windows.h>

// The texts are literals, so the pointer stays valid and must not be freed. An unknown code gives
// an empty string, not null.
const wchar_t* KErrorMessage(int code)
{
    switch (code)
    {
    case KE_UNHANDLED: return L"Unhandled exception caught (Possibly caused by access violation)";
    case KE_STD_EXCEPTION: return L"std exception caught: ";
    case KE_CHAR_EXCEPTION: return L"char* exception caught: ";
    case KE_WCHAR_EXCEPTION: return L"wchar_t* exception caught: ";
    case KE_STACKTRACE: return L"Stacktrace.";
    case KE_UNDEFINED: return L"Undefined error.";
    case KE_INVALID_PARAMETER: return L"Invalid function parameter.";
    case KE_BUFFER_TOO_SMALL: return L"Memory buffer too small.";
    case KE_NOT_INITIALIZED: return L"Object not initialized.";
    case KE_FILE_OPEN: return L"Failed to open file.";
    case KE_CREATE_DIRECTORY: return L"Failed to create directory.";
    case KE_TIME_CONVERSION: return L"Time conversion failed.";
    case KE_REG_OPEN_KEY: return L"Failed to open registry key.";
    case KE_PROCESS_NOT_STARTED: return L"Process not started. Cannot get exitcode.";
    case KE_FILE_NOT_OPEN: return L"File not open.";
    case KE_ARRAY_NOT_LOCKED: return L"Array not locked.";
    case KE_MOVE_FILE: return L"Failed to move file.";
    case KE_SHGETPATH: return L"SHGetPath failed.";
    case KE_GLOBALMEM_LOCK: return L"GlobalMem locking failed, Lock/Unlock mismatch.";
    case KE_DELETE_FILE: return L"Failed to delete file.";
    case KE_FILE_TIME: return L"Failed to get file time.";
    case KE_REG_READ: return L"Failed to read registry value.";
    case KE_REG_WRITE: return L"Failed to write registry value.";
    case KE_REG_DELETE_KEY: return L"Failed to delete registry key.";
    case KE_REG_DELETE_VALUE: return L"Failed to delete registry value.";
    case KE_HTTP_CALLBACK: return L"HTTP callback error.";
    case KE_NOT_CONNECTED: return L"Not connected.";
    case KE_URL_EMPTY: return L"URL is empty.";
    case KE_HTTP: return L"HTTP error.";
    case KE_PROXY_AUTHENTICATION: return L"The proxy server asks for authentication.";
    case KE_SIGNATURE_ELEMENT_MISSING: return L"XML element required by digital signatures is missing";
    case KE_INVALID_SETUP_TYPE: return L"Invalid setup program type, must be \"msi\" of \"exe\"";
    case KE_SIGNATURE_MISSING: return L"Missing XML digital signature.";
    case KE_UPDATE_CONFIG_CORRUPTED: return L"Update config was corrupted.";
    case KE_INSTALL_FILES_MISSING: return L"Some of the installation files could not be found.";
    default: return L"";
    }
}

// Sets the failure bit and the Win32 facility over the low 16 bits: 2 becomes 0x80070002. Zero and
// negative values, which an HRESULT failure already is, come back unchanged, so converting twice
// gives the same result.
int32_t KHResultFromWin32(int32_t error)
{
    if (error <= 0)
        return error;
    return int32_t((uint32_t(error) & 0xFFFFu) | 0x80070000u);
}

std::wstring FormatSystemMessage(int32_t error, uint16_t languageId)
{
    // No arguments are passed, so inserts such as %1 must stay as text. The platform allocates the
    // buffer and writes its address to buf, which is why the calls cast a pointer to buf and
    // LocalFree follows.
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
    auto attempt = [&](DWORD lang) {
        wchar_t* buf = nullptr;
        DWORD n = FormatMessageW(flags, nullptr, DWORD(error), lang, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
        std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
        if (buf)
            LocalFree(buf);
        return text;
    };
    std::wstring text;
    if (languageId != 0)
        text = attempt(languageId);
    if (text.empty())
        text = attempt(MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
    // WinHTTP's errors live in its own message table.
    uint32_t plain = uint32_t(error) & 0xFFFFu;
    // Both 12007 and its HRESULT form 0x80072EE7 give 12007 in plain and so reach this table.
    // GetModuleHandleW finds the library only if it is already loaded and adds no reference, so
    // there is nothing to free.
    if (text.empty() && plain >= 12000 && plain < 12200)
        if (HMODULE winhttp = GetModuleHandleW(L"winhttp.dll"))
        {
            wchar_t* buf = nullptr;
            DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS |
                                         FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                     winhttp, plain, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
            if (n && buf)
                text.assign(buf, n);
            if (buf)
                LocalFree(buf);
        }
    // System messages usually end in a line break, which is cut here. A text of nothing but white
    // space becomes empty and gets the numbered message below.
    while (!text.empty() && iswspace(text.back()))
        text.pop_back();
    if (text.empty())
        return KFormat(L"Unable to format error message from error number %d", error);
    return text;
}
