#include "KBackgroundLibrary.h"
#include "KStartupIdle.h"
#include "KSystem.h"
#include <system_error>

namespace
{
// A program whose first window never comes up loads the library after this long all the same.
const DWORD kLongestDelay = 5000;
} // namespace

CKBackgroundLibrary::CKBackgroundLibrary(const std::wstring& fileName)
    : m_fileName(fileName), m_stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    if (!m_stop)
        return; // loaded when asked for
    try
    {
        m_thread = std::thread([this]() noexcept { Run(); });
    }
    catch (const std::system_error&)
    {
        // Loaded when asked for.
    }
}

CKBackgroundLibrary::~CKBackgroundLibrary()
{
    std::lock_guard<std::mutex> lock(m_lock);
    StopThread();
}

void CKBackgroundLibrary::Run() noexcept
{
    const HANDLE handles[] = {m_stop.get(), CKStartupIdle::GetEvent()};
    const DWORD count = handles[1] ? 2 : 1;
    if (::WaitForMultipleObjects(count, handles, FALSE, kLongestDelay) != WAIT_OBJECT_0)
        Load();
}

void CKBackgroundLibrary::Load() noexcept
{
    m_tried = true;
    m_module.reset(CKSystem::LoadSystemLibrary(m_fileName));
}

void CKBackgroundLibrary::StopThread()
{
    if (m_stop)
        ::SetEvent(m_stop.get());
    // The join publishes what the thread wrote.
    if (m_thread.joinable())
        m_thread.join();
}

HMODULE CKBackgroundLibrary::Get()
{
    std::lock_guard<std::mutex> lock(m_lock);
    StopThread();
    if (!m_tried)
        Load();
    return m_module.get();
}
