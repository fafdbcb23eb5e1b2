/*
 * A move-only owner whose traits supply the handle type, the value that means empty and the call
 * that closes. Ownership enters through the constructor, reset or put and leaves through release
 * or a move; the destructor closes what is still held. Choosing an alias therefore chooses both
 * the failure value that is recognised and the close function.
 */
#pragma once
// Owners of platform handles: every handle of the system lives in one of these, so that no path
// leaks it and nobody calls CloseHandle by hand.
#include <utility>
#include <windows.h>
#include <oleauto.h>

template <typename Traits> class KUniqueHandle
{
public:
    using Type = typename Traits::Type;

    KUniqueHandle() noexcept : m_h(Traits::Invalid()) {}
    explicit KUniqueHandle(Type h) noexcept : m_h(h) {}
    // Two copies would close the same handle twice.
    KUniqueHandle(const KUniqueHandle&) = delete;
    KUniqueHandle& operator=(const KUniqueHandle&) = delete;
    KUniqueHandle(KUniqueHandle&& o) noexcept : m_h(o.release()) {}
    KUniqueHandle& operator=(KUniqueHandle&& o) noexcept
    {
        if (this != &o)
            reset(o.release());
        return *this;
    }
    ~KUniqueHandle() { reset(); }

    Type get() const noexcept { return m_h; }
    bool valid() const noexcept { return m_h != Traits::Invalid(); }
    explicit operator bool() const noexcept { return valid(); }
    // The caller must close the returned handle; this object is empty afterwards.
    Type release() noexcept { return std::exchange(m_h, Traits::Invalid()); }
    // Stores h before closing the old handle. h must not be the handle already held, which would
    // be closed and kept.
    void reset(Type h = Traits::Invalid()) noexcept
    {
        Type old = std::exchange(m_h, h);
        if (old != Traits::Invalid())
            Traits::Close(old);
    }
    // For out-parameters: releases the current handle and exposes the storage.
    Type* put() noexcept
    {
        // Without this the callee would overwrite a held handle and leak it.
        reset();
        return &m_h;
    }

private:
    Type m_h;
};

// For calls that return null on failure, such as CreateEvent. INVALID_HANDLE_VALUE would count as
// valid here.
struct KHandleTraits
{
    using Type = HANDLE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};
// CreateFile and friends return INVALID_HANDLE_VALUE on failure.
struct KFileHandleTraits
{
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};
// Search handles from FindFirstFile need FindClose, not CloseHandle.
struct KFindHandleTraits
{
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::FindClose(h); }
};
struct KRegKeyTraits
{
    using Type = HKEY;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::RegCloseKey(h); }
};
// FreeLibrary gives back a reference taken by LoadLibrary; a plain GetModuleHandle result holds
// none and must not be owned here.
struct KModuleTraits
{
    using Type = HMODULE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::FreeLibrary(h); }
};
struct KLocalMemTraits
{
    using Type = HLOCAL;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::LocalFree(h); }
};
// A block handed to the clipboard belongs to the system: release it here after SetClipboardData
// succeeds.
struct KGlobalMemTraits
{
    using Type = HGLOBAL;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::GlobalFree(h); }
};
struct KEventSourceTraits
{
    using Type = HANDLE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::DeregisterEventSource(h); }
};

// A null BSTR also stands for an empty string, so an invalid KBstr is not by itself a failure.
struct KBstrTraits
{
    using Type = BSTR;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::SysFreeString(h); }
};

using KHandle = KUniqueHandle<KHandleTraits>;
using KFileHandle = KUniqueHandle<KFileHandleTraits>;
using KFindHandle = KUniqueHandle<KFindHandleTraits>;
using KRegKey = KUniqueHandle<KRegKeyTraits>;
using KModule = KUniqueHandle<KModuleTraits>;
using KLocalMem = KUniqueHandle<KLocalMemTraits>;
using KGlobalMem = KUniqueHandle<KGlobalMemTraits>;
using KEventSourceHandle = KUniqueHandle<KEventSourceTraits>;
using KBstr = KUniqueHandle<KBstrTraits>;
