#pragma once
#include "KLock.h"
#include <cstdint>

// A byte buffer; locked while its memory is addressed (a movable block has no address otherwise).
class CKBuf : public CKLock
{
public:
    CKBuf() = default;
    CKBuf(const CKBuf&) = delete;
    bool Lock() override;
    void Unlock() override;
    ~CKBuf() override = default;
    virtual void Alloc(uint64_t size) = 0;
    virtual void Realloc(uint64_t size) = 0;
    virtual void* GetBuf() = 0;
    virtual void Clear() = 0;
    virtual uint64_t GetSize() = 0;
    virtual void Copy(const void* bytes, uint64_t count);

    CKBuf& operator=(CKBuf& other);
};
