/*
 * Ties window system objects to C++ objects whose destructors give them back with the matching
 * call. The traits tell KUniqueHandle which value means no handle and how to close one; the
 * classes further down cover pairs that need more than a handle, such as the window for ReleaseDC
 * or the previous object of a selection. Destructors run in reverse order of declaration, so a
 * selection must be declared after the context and the object it uses.
 */
#pragma once
// Owners of the window system's objects, in the form of KHandle.h: nobody calls DeleteObject,
// ReleaseDC, EndPaint or Release by hand.
#include "KHandle.h"
#include <utility>
#include <windows.h>

template <typename T> struct KGdiObjectTraits
{
    using Type = T;
    static Type Invalid() noexcept { return nullptr; }
    // An object must not be selected into a context when it is deleted, so a KSelectObject that
    // holds it has to end first.
    static void Close(Type h) noexcept { ::DeleteObject(h); }
};
struct KIconTraits
{
    using Type = HICON;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::DestroyIcon(h); }
};
struct KWindowTraits
{
    using Type = HWND;
    static Type Invalid() noexcept { return nullptr; }
    // DestroyWindow works just on the thread that created the window, so the owner must end there.
    static void Close(Type h) noexcept { ::DestroyWindow(h); }
};
struct KMemDCTraits
{
    using Type = HDC;
    static Type Invalid() noexcept { return nullptr; }
    // Meant for contexts from CreateCompatibleDC; one from GetDC goes back through ReleaseDC, as
    // in KWindowDC.
    static void Close(Type h) noexcept { ::DeleteDC(h); }
};
struct KFontResourceTraits
{
    using Type = HANDLE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::RemoveFontMemResourceEx(h); }
};

using KFontHandle = KUniqueHandle<KGdiObjectTraits<HFONT>>;
using KBrushHandle = KUniqueHandle<KGdiObjectTraits<HBRUSH>>;
using KBitmapHandle = KUniqueHandle<KGdiObjectTraits<HBITMAP>>;
using KRegionHandle = KUniqueHandle<KGdiObjectTraits<HRGN>>;
using KPenHandle = KUniqueHandle<KGdiObjectTraits<HPEN>>;
using KIconHandle = KUniqueHandle<KIconTraits>;
using KWindowHandle = KUniqueHandle<KWindowTraits>;
using KMemDC = KUniqueHandle<KMemDCTraits>;
using KFontResource = KUniqueHandle<KFontResourceTraits>;

// BeginPaint ... EndPaint.
class KPaintDC
{
public:
    explicit KPaintDC(HWND wnd) noexcept : m_wnd(wnd) { m_dc = ::BeginPaint(wnd, &m_ps); }
    ~KPaintDC() { ::EndPaint(m_wnd, &m_ps); }
    KPaintDC(const KPaintDC&) = delete;
    KPaintDC& operator=(const KPaintDC&) = delete;
    HDC get() const noexcept { return m_dc; }
    const PAINTSTRUCT& ps() const noexcept { return m_ps; }

private:
    HWND m_wnd;
    PAINTSTRUCT m_ps{};
    HDC m_dc = nullptr;
};

// GetDC / GetWindowDC ... ReleaseDC.
class KWindowDC
{
public:
    explicit KWindowDC(HWND wnd, bool wholeWindow = false) noexcept
        : m_wnd(wnd), m_dc(wholeWindow ? ::GetWindowDC(wnd) : ::GetDC(wnd))
    {
    }
    ~KWindowDC()
    {
        if (m_dc)
            ::ReleaseDC(m_wnd, m_dc);
    }
    KWindowDC(const KWindowDC&) = delete;
    KWindowDC& operator=(const KWindowDC&) = delete;
    HDC get() const noexcept { return m_dc; }

private:
    HWND m_wnd;
    HDC m_dc;
};

// Selects an object into a context and puts the previous one back.
class KSelectObject
{
public:
    KSelectObject(HDC dc, HGDIOBJ object) noexcept
        : m_dc(dc), m_old(object ? ::SelectObject(dc, object) : nullptr)
    {
    }
    ~KSelectObject()
    {
        // A null object selected nothing, so there is nothing to put back.
        if (m_old)
            ::SelectObject(m_dc, m_old);
    }
    KSelectObject(const KSelectObject&) = delete;
    KSelectObject& operator=(const KSelectObject&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// One COM interface pointer.
template <typename T> class KComPtr
{
public:
    KComPtr() noexcept = default;
    // Takes over the reference the caller holds, without AddRef; a copy adds its own.
    explicit KComPtr(T* p) noexcept : m_p(p) {}
    KComPtr(const KComPtr& o) noexcept : m_p(o.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    KComPtr(KComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    // The by-value parameter serves copy and move alike: it leaves with the old pointer and
    // releases it.
    KComPtr& operator=(KComPtr o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~KComPtr() { reset(); }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    void reset() noexcept
    {
        // The member is cleared before Release, so code that runs inside Release finds it null.
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    T** put() noexcept
    {
        // The callee overwrites the pointer without releasing it, so the current reference is
        // given up first.
        reset();
        return &m_p;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

private:
    T* m_p = nullptr;
};
