#pragma once
#include "KHandle.h"
#include <windows.h>
#include <winhttp.h>

// Owns one WinHTTP handle (null when closed).
class CKWinHttpHandleHolder
{
public:
    CKWinHttpHandleHolder() = default;
    CKWinHttpHandleHolder(const CKWinHttpHandleHolder&) = delete;
    CKWinHttpHandleHolder& operator=(const CKWinHttpHandleHolder&) = delete;
    virtual ~CKWinHttpHandleHolder();
    // Closes the handle; a value of all ones counts as no handle.
    virtual void Clear();
    HINTERNET GetHandle() const { return m_handle; }

protected:
    HINTERNET m_handle = nullptr;
};

// A WinHTTP handle held only for a while, before an owner above takes it.
struct KWinHttpHandleTraits
{
    using Type = HINTERNET;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::WinHttpCloseHandle(h); }
};
using KWinHttpHandle = KUniqueHandle<KWinHttpHandleTraits>;
