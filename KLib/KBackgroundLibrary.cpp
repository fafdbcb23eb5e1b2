/*
 * Loads one library once, either from idle background work or on the first Get; m_lock makes
 * whichever comes second find the work done.
 */
#include "KBackgroundLibrary.h"
#include "KStartupIdle.h"
#include "KSystem.h"

CKBackgroundLibrary::CKBackgroundLibrary(const std::wstring& fileName)
    : m_fileName(fileName), m_work([this]() noexcept { LoadInBackground(); })
{
    CKStartupIdle::Submit(m_work);
}

CKBackgroundLibrary::~CKBackgroundLibrary()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopped = true;
    }
    // The lock is released by now, since a LoadInBackground already running needs it to finish and
    // Wait would otherwise never return.
    CKStartupIdle::Withdraw(m_work);
    m_work.Wait();
}

void CKBackgroundLibrary::LoadOnce() noexcept
{
    if (m_tried)
        return;
    m_tried = true;
    m_module.reset(CKSystem::LoadSystemLibrary(m_fileName));
}

void CKBackgroundLibrary::LoadInBackground() noexcept
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_stopped)
        LoadOnce();
}

HMODULE CKBackgroundLibrary::Get()
{
    std::lock_guard<std::mutex> lock(m_lock);
    LoadOnce();
    return m_module.get();
}
