#pragma once
#include "KHandle.h"
#include <mutex>
#include <string>
#include <thread>
#include <windows.h>

// A library of the system folder kept loaded from construction until the object is destroyed. It
// is loaded on a thread of its own once the first window is up (CKStartupIdle), or at once when
// asked for: a large library (with its dependents) holds the loader's lock while it loads, and a
// window being built would wait for it at every library it touches.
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
    void Run() noexcept;
    void Load() noexcept;
    void StopThread();

    std::wstring m_fileName;
    KModule m_module;
    bool m_tried = false;
    KHandle m_stop;
    std::mutex m_lock; // guards the join and the late load
    std::thread m_thread;
};
