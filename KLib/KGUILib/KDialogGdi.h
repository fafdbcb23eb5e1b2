/*
 * Scope-bound owners for GDI and window handles: each acquires or takes over a handle and gives it
 * back with the call that matches how it was obtained. The traits structs supply the handle type,
 * the value that stands for no handle and the closing call, and KUniqueHandle is instantiated with
 * them. The classes pair an acquiring call in the constructor with its counterpart in the
 * destructor, so an early return or an exception still releases the handle.
 */
#pragma once
// Owners of the GDI objects the dialog frame keeps.
#include "KHandle.h"

struct KGdiObjectTraits
{
    using Type = HGDIOBJ;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::DeleteObject(h); }
};
template <typename H> struct KGdiTypedTraits
{
    using Type = H;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::DeleteObject(h); }
};
using KBrushOwner = KUniqueHandle<KGdiTypedTraits<HBRUSH>>;
using KBitmapOwner = KUniqueHandle<KGdiTypedTraits<HBITMAP>>;
using KRegionOwner = KUniqueHandle<KGdiTypedTraits<HRGN>>;
using KFontOwner = KUniqueHandle<KGdiTypedTraits<HFONT>>;

// A memory context is freed with DeleteDC; ReleaseDC is for contexts borrowed from a window, as in
// KWindowDc.
struct KMemDcTraits
{
    using Type = HDC;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::DeleteDC(h); }
};
using KMemDcOwner = KUniqueHandle<KMemDcTraits>;

// A window's device context, released to its window.
class KWindowDc
{
public:
    explicit KWindowDc(HWND hwnd) noexcept : m_hwnd(hwnd), m_dc(::GetDC(hwnd)) {}
    ~KWindowDc()
    {
        // GetDC can fail, and then there is nothing to release.
        if (m_dc)
            ::ReleaseDC(m_hwnd, m_dc);
    }
    KWindowDc(const KWindowDc&) = delete;
    KWindowDc& operator=(const KWindowDc&) = delete;
    HDC get() const noexcept { return m_dc; }

private:
    HWND m_hwnd;
    HDC m_dc;
};

// Selects an object into a context for one scope.
class KSelectObject
{
public:
    // A null obj selects nothing and leaves m_old null, so the destructor then restores nothing.
    KSelectObject(HDC dc, HGDIOBJ obj) noexcept : m_dc(dc), m_old(obj ? ::SelectObject(dc, obj) : nullptr) {}
    // Declare this after the owner of the selected object: destruction runs in reverse, so the
    // object is out of the context before DeleteObject is called on it.
    ~KSelectObject()
    {
        if (m_old)
            ::SelectObject(m_dc, m_old);
    }
    KSelectObject(const KSelectObject&) = delete;
    KSelectObject& operator=(const KSelectObject&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// BeginPaint / EndPaint.
class KPaintDc
{
public:
    // For use while handling WM_PAINT: BeginPaint validates the update region, and EndPaint needs
    // the same m_ps back.
    explicit KPaintDc(HWND hwnd) noexcept : m_hwnd(hwnd) { m_dc = ::BeginPaint(hwnd, &m_ps); }
    ~KPaintDc() { ::EndPaint(m_hwnd, &m_ps); }
    KPaintDc(const KPaintDc&) = delete;
    KPaintDc& operator=(const KPaintDc&) = delete;
    HDC get() const noexcept { return m_dc; }
    const PAINTSTRUCT& ps() const noexcept { return m_ps; }

private:
    HWND m_hwnd;
    PAINTSTRUCT m_ps{};
    HDC m_dc = nullptr;
};

struct KWindowTraits
{
    using Type = HWND;
    static Type Invalid() noexcept { return nullptr; }
    // DestroyWindow works only on the thread that created the window, so the owner must be
    // destroyed there.
    static void Close(Type h) noexcept { ::DestroyWindow(h); }
};
using KWindowOwner = KUniqueHandle<KWindowTraits>;

// The whole window's device context, non-client area included.
class KWholeWindowDc
{
public:
    // The origin is the window's top left corner, not the client area's.
    explicit KWholeWindowDc(HWND hwnd) noexcept : m_hwnd(hwnd), m_dc(::GetWindowDC(hwnd)) {}
    ~KWholeWindowDc()
    {
        if (m_dc)
            ::ReleaseDC(m_hwnd, m_dc);
    }
    KWholeWindowDc(const KWholeWindowDc&) = delete;
    KWholeWindowDc& operator=(const KWholeWindowDc&) = delete;
    HDC get() const noexcept { return m_dc; }

private:
    HWND m_hwnd;
    HDC m_dc;
};
