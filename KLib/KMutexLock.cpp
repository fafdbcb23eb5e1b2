/*
 * Wraps a Windows mutex whose handle is made by Init, or on the first Lock or LockFor as an
 * unnamed one. Windows ties ownership to the thread, so the thread that obtained the lock must
 * also call Unlock, once for each successful wait. LockForWindowCreation builds on these to let
 * one process at a time look for a window and create it.
 */
#include "KMutexLock.h"
#include "KFormat.h"
#include "KLog.h"
#include "KMessageWait.h"
#include "KMethodGuard.h"
#include "KSystem.h"
#include <sddl.h>

namespace
{
// Every user's processes may wait on and release the mutex; only its owner may change its security.
const wchar_t kSharedMutexSddl[] = L"D:(A;;0x00100001;;;WD)";
// Exactly the rights the descriptor grants. Asking for full access would be refused when another
// user's process had already created the mutex.
const DWORD kSharedMutexAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;
} // namespace

void CKMutexLock::Init(const std::wstring& name, bool global)
{
    KMETHOD_BEGIN(L"CKMutexLock::Init")
    m_mutex.reset();
    if (name.empty())
    {
        m_mutex.reset(::CreateMutexW(nullptr, FALSE, nullptr));
    }
    else
    {
        KLocalMem descriptor;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kSharedMutexSddl, SDDL_REVISION_1,
                                                                    descriptor.put(), nullptr))
            throw K_SYSTEM_ERROR().AddInfo(L"MutexName", name);
        SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor.get(), FALSE};
        const std::wstring objectName = CKSystem::MakeKernelObjectName(name, global);
        // Opens the mutex when the name already exists. The zero flags leave it unowned, so
        // creating it never counts as locking it.
        m_mutex.reset(::CreateMutexExW(&attributes, objectName.c_str(), 0, kSharedMutexAccess));
    }
    if (!m_mutex)
        throw K_SYSTEM_ERROR().AddInfo(L"MutexName", name);
    KMETHOD_END
}

bool CKMutexLock::Lock()
{
    KMETHOD_BEGIN(L"CKMutexLock::Lock")
    if (!m_mutex)
        Init(L"", true);
    // Messages sent to this thread are not handled during this wait, unlike in LockFor.
    const DWORD result = ::WaitForSingleObject(m_mutex.get(), INFINITE);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    KMETHOD_END
}

bool CKMutexLock::LockFor(DWORD milliseconds)
{
    KMETHOD_BEGIN(L"CKMutexLock::LockFor")
    if (!m_mutex)
        Init(L"", true);
    return CKMessageWait::Wait(m_mutex.get(), milliseconds) == WAIT_OBJECT_0;
    KMETHOD_END
}

void CKMutexLock::Unlock()
{
    KLOGGED_BEGIN(L"CKMutexLock::Unlock")
    if (m_mutex && !::ReleaseMutex(m_mutex.get()))
    {
        // ReleaseMutex fails when the calling thread is not the owner, so the record carries the
        // thread's id.
        CKException e = K_SYSTEM_ERROR().AddInfo(L"ThreadID", int64_t(::GetCurrentThreadId()), false);
        Log(KLOG_WARNING, L"%s\n", e.GetFullDescription().c_str());
    }
    KLOGGED_END
}

void CKMutexLock::Clear()
{
    KMETHOD_BEGIN(L"CKMutexLock::Clear")
    m_mutex.reset();
    KMETHOD_END
}

bool CKMutexLock::LockForWindowCreation(const std::wstring& windowClass, bool activate, HWND* existing,
                                        DWORD milliseconds)
{
    // Class "Main" gives the name "CreatingWindow_Main". Init drops the mutex this object held
    // before.
    KMETHOD_BEGIN(L"CKMutexLock::LockForWindowCreation")
    Init(KFormat(L"CreatingWindow_%s", windowClass.c_str()), false);
    if (!(milliseconds == INFINITE ? Lock() : LockFor(milliseconds)))
        return false;
    HWND window = ::FindWindowW(windowClass.c_str(), nullptr);
    if (!window)
        return true;
    // Left untouched when the wait failed, so a caller that sets it to null beforehand can tell
    // the two false results apart.
    if (existing)
        *existing = window;
    if (activate)
    {
        if (!::IsWindowVisible(window))
            ::ShowWindow(window, SW_SHOW);
        if (::IsIconic(window))
            ::ShowWindow(window, SW_RESTORE);
        ::SetForegroundWindow(window);
    }
    // The mutex is still held here, and the caller has to call Unlock.
    return false;
    KMETHOD_END
}
