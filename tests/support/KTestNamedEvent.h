#pragma once
// A manual-reset event with a name of its own, for the setup stand-in to wait on ("--wait <name>").
#include "KHandle.h"
#include <string>

namespace ktest
{
class NamedEvent
{
public:
    NamedEvent();
    // A stand-in still waiting when a test fails is let go.
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    const std::wstring& Name() const { return m_name; }
    void Set();

private:
    std::wstring m_name;
    KHandle m_event;
};
} // namespace ktest
