/*
 * Starts GDI+ with the first owner and shuts it down with the last, counted in g_owners under
 * g_lock. GDI+ objects must be gone before the last owner ends.
 */
#include "KGdiPlus.h"
#include "KMethodGuard.h"
#include <windows.h>
#include <gdiplus.h>
#include <mutex>

namespace
{
std::mutex g_lock;
int g_owners = 0;
ULONG_PTR g_token = 0;

void Start()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_owners++ > 0)
        return;
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&g_token, &input, nullptr) != Gdiplus::Ok)
    {
        // Taking the count back lets the next owner try the start again.
        --g_owners;
        throw CKException(L"GDI+ could not be started.", KE_NOT_INITIALIZED, L"KGdiPlus.cpp", __LINE__,
                          L"CKGdiPlus::Start");
    }
}
void Stop() noexcept
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_owners > 0 && --g_owners == 0)
        Gdiplus::GdiplusShutdown(g_token);
}
} // namespace

CKGdiPlus::CKGdiPlus()
{
    KMETHOD_BEGIN(L"CKGdiPlus::CKGdiPlus")
    Start();
    // Just marks that this object is counted; the token for the shutdown is g_token.
    m_token = 1;
    KMETHOD_END
}

CKGdiPlus::~CKGdiPlus()
{
    if (m_token)
        Stop();
}

// Adds an owner even when others live, so the count cannot fall to 0 afterwards.
void CKGdiPlus::EnsureStarted()
{
    KMETHOD_BEGIN(L"CKGdiPlus::EnsureStarted")
    static CKGdiPlus* process = new CKGdiPlus(); // lives until the process ends
    (void)process;
    KMETHOD_END
}
