#pragma once
#include <cstdint>

// Keeps GDI+ started for the process while one of these lives (start-up holds one).
class CKGdiPlus
{
public:
    CKGdiPlus();
    ~CKGdiPlus();
    CKGdiPlus(const CKGdiPlus&) = delete;
    CKGdiPlus& operator=(const CKGdiPlus&) = delete;

    // Starts GDI+ once for the process if no owner did (pictures loaded before start-up, tests).
    static void EnsureStarted();

private:
    uintptr_t m_token = 0;
};
