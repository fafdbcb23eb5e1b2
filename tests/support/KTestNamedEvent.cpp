#include "KTestNamedEvent.h"
#include <atomic>

namespace ktest
{
namespace
{
// Unique within the process; the process id keeps suites running side by side apart.
std::wstring NewName()
{
    static std::atomic<int> counter{0};
    return L"KTestEvent_" + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
}
} // namespace

NamedEvent::NamedEvent() : m_name(NewName()), m_event(::CreateEventW(nullptr, TRUE, FALSE, m_name.c_str())) {}

NamedEvent::~NamedEvent()
{
    Set();
}

void NamedEvent::Set()
{
    ::SetEvent(m_event.get());
}
} // namespace ktest
