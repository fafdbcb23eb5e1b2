#pragma once
#include "KBuf.h"
#include "KHandle.h"
#include <comdef.h>

using KStreamPtr = _com_ptr_t<_com_IIID<IStream, &IID_IStream>>;

// One movable global memory block, for handing image data to the platform as a stream.
class CKBufHGlobal : public CKBuf
{
public:
    CKBufHGlobal() = default;
    ~CKBufHGlobal() override;
    bool Lock() override;
    void Unlock() override;
    void Alloc(uint64_t size) override;
    void Realloc(uint64_t size) override; // not supported
    void* GetBuf() override;
    void Clear() override;
    uint64_t GetSize() override;

    using CKBuf::operator=;
    CKBufHGlobal& operator=(CKBufHGlobal& other)
    {
        CKBuf::operator=(other);
        return *this;
    }

    // A stream over the block, which owns the block from then on; the caller releases it.
    KStreamPtr DetachStream();

private:
    KGlobalMem m_mem;
    void* m_locked = nullptr;
};
