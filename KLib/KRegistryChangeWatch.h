#pragma once
#include "KHandle.h"
#include <string>

// Tells whether a registry key (its values or its subkeys' names) may have changed since it was last
// read, through the platform's change notification, so that a reader can skip reading it again.
// Errs on the side of a change: a key that is missing or cannot be watched always counts as changed.
class CKRegistryChangeWatch
{
public:
    explicit CKRegistryChangeWatch(const std::wstring& keyPath);

    // True on the first call, and when the key may have changed since the last call that answered
    // true. The watch is renewed before it answers true, so a change made while the caller reads the
    // key is seen by the next call.
    bool Changed();

private:
    bool Arm();

    std::wstring m_keyPath;
    KRegKey m_key;
    KHandle m_event;
    bool m_armed = false;
};
