#pragma once
#include <windows.h>

// Memory drawing contexts are taken from a small shared pool while a picture is drawn and returned
// afterwards, instead of being created for every draw.
class CKPooledDC
{
public:
    CKPooledDC();
    ~CKPooledDC();
    CKPooledDC(const CKPooledDC&) = delete;
    CKPooledDC& operator=(const CKPooledDC&) = delete;
    HDC get() const { return m_dc; }

private:
    HDC m_dc;
};
