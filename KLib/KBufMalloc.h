#pragma once
#include "KBuf.h"
#include <vector>

// Heap memory; sizes of 4 GiB and more are refused.
class CKBufMalloc : public CKBuf
{
public:
    CKBufMalloc() = default;
    ~CKBufMalloc() override;
    void Alloc(uint64_t size) override;
    void Realloc(uint64_t size) override;
    void* GetBuf() override { return m_buf; }
    void Clear() override;
    uint64_t GetSize() override { return m_size; }

    // Takes over memory from malloc.
    void Attach(void* buf, uint64_t size);
    using CKBuf::operator=;
    CKBufMalloc& operator=(CKBufMalloc& other)
    {
        CKBuf::operator=(other);
        return *this;
    }
    CKBufMalloc& operator=(const std::vector<uint8_t>& bytes);

private:
    void* m_buf = nullptr;
    uint64_t m_size = 0;
};
