#pragma once
#include "KHandle.h"
#include "KPoolWork.h"
#include <mutex>
#include <string>
#include <windows.h>

// A library of the system folder kept loaded from construction until the object is destroyed. It
// is loaded on the background pool once the first window is up (CKStartupIdle), or at once when
// asked for: a large library (with its dependents) holds the loader's lock while it loads, and a
// window being built would wait for it at every library it touches. Nothing waits on a thread of
// its own meanwhile.
class CKBackgroundLibrary
{
public:
    explicit CKBackgroundLibrary(const std::wstring& fileName);
    ~CKBackgroundLibrary();
    CKBackgroundLibrary(const CKBackgroundLibrary&) = delete;
    CKBackgroundLibrary& operator=(const CKBackgroundLibrary&) = delete;

    // Loads the library now unless that was done; null when it cannot be loaded.
    HMODULE Get();

private:
    void LoadInBackground() noexcept;
    // Under m_lock.
    void LoadOnce() noexcept;

    std::wstring m_fileName;
    std::mutex m_lock; // guards the module, the flags and the load itself
    KModule m_module;
    bool m_tried = false;
    bool m_stopped = false; // destroyed: a late background run loads nothing
    CKPoolWork m_work;      // last: gone, and waited for, before the module is freed
};
