/*
 * Checks two buffers behind the same CKBuf interface, one on malloc and one on global memory:
 * sizes, copies between the kinds, and the errors raised on misuse. Global memory can be larger
 * than was asked for, so its tests compare only the leading bytes.
 */
#include "KBufHGlobal.h"
#include "KBufMalloc.h"
#include "KTestErrors.h"
#include <cstring>

namespace
{
std::string Bytes(CKBuf& b)
{
    // An empty buffer is not locked, because Lock on an empty global buffer raises
    // KE_NOT_INITIALIZED.
    if (b.GetSize() == 0)
        return std::string();
    b.Lock();
    std::string s(static_cast<const char*>(b.GetBuf()), size_t(b.GetSize()));
    b.Unlock();
    return s;
}
} // namespace

TEST(KBufMalloc, AllocReallocAttachAssign)
{
    CKBufMalloc b;
    EXPECT_EQ(b.GetSize(), 0u);
    b.Alloc(0);
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetBuf(), nullptr);

    b.Copy("hello", 5);
    EXPECT_EQ(Bytes(b), "hello");
    b.Realloc(8);
    EXPECT_EQ(Bytes(b).substr(0, 5), "hello");
    b.Realloc(2);
    EXPECT_EQ(Bytes(b), "he");
    b.Realloc(0);
    EXPECT_EQ(b.GetSize(), 0u);

    // The block comes from malloc and is not freed here: Attach hands it to the buffer.
    void* mem = malloc(3);
    memcpy(mem, "abc", 3);
    b.Attach(mem, 3);
    EXPECT_EQ(Bytes(b), "abc");
    EXPECT_EQ(ktest::Raised([&] { b.Attach(nullptr, 1); }).GetLastErrorCode(), KE_INVALID_PARAMETER);
    // A null pointer is accepted with size 0 and leaves the buffer empty; with size 1 it was
    // refused above.
    b.Attach(nullptr, 0);
    EXPECT_EQ(b.GetSize(), 0u);

    b = std::vector<uint8_t>{'x', 'y'};
    EXPECT_EQ(Bytes(b), "xy");
    b = std::vector<uint8_t>{};
    EXPECT_EQ(b.GetSize(), 0u);

    CKBufMalloc c;
    c.Copy("copy", 4);
    b = c;
    EXPECT_EQ(Bytes(b), "copy");
    b = b; // self-assignment keeps the contents
    EXPECT_EQ(Bytes(b), "copy");
    EXPECT_EQ(ktest::Raised([&] { b.Alloc(0x100000000ull); }).GetLastErrorCode(), KE_INVALID_PARAMETER);
    EXPECT_EQ(Bytes(b), ""); // Alloc clears first
}

TEST(KBufHGlobal, LockDiscipline)
{
    CKBufHGlobal g;
    EXPECT_EQ(g.GetSize(), 0u);
    EXPECT_EQ(ktest::Raised([&] { g.Lock(); }).GetLastErrorCode(), KE_NOT_INITIALIZED);
    g.Alloc(16);
    EXPECT_GE(g.GetSize(), 16u);
    EXPECT_EQ(ktest::Raised([&] { g.GetBuf(); }).GetLastErrorCode(), KE_ARRAY_NOT_LOCKED);
    EXPECT_TRUE(g.Lock());
    EXPECT_NE(g.GetBuf(), nullptr);
    g.Unlock();
    EXPECT_EQ(ktest::Raised([&] { g.GetBuf(); }).GetLastErrorCode(), KE_ARRAY_NOT_LOCKED);

    g.Lock();
    g.Lock();
    // After two locks the first Unlock raises an error because one lock remains, yet it does give
    // one back: the next Unlock succeeds.
    EXPECT_EQ(ktest::Raised([&] { g.Unlock(); }).GetLastErrorCode(), KE_GLOBALMEM_LOCK);
    g.Unlock();
    g.Clear();
    EXPECT_EQ(g.GetSize(), 0u);

    CKException e = ktest::Raised([&] { g.Realloc(4); });
    EXPECT_EQ(e.GetLastErrorCode(), int32_t(0x80004001));
}

TEST(KBufHGlobal, CopyAssignAndStream)
{
    CKBufHGlobal g;
    g.Copy("image", 5);
    EXPECT_EQ(Bytes(g).substr(0, 5), "image");

    CKBufMalloc m;
    m = g; // across kinds
    EXPECT_EQ(Bytes(m).substr(0, 5), "image");
    CKBufHGlobal h;
    h = m;
    EXPECT_EQ(Bytes(h).substr(0, 5), "image");

    g.Lock(); // a lock left open does not stop the hand-over
    KStreamPtr stream = g.DetachStream();
    EXPECT_EQ(g.GetSize(), 0u);
    ASSERT_TRUE(stream);
    char buf[5] = {};
    ULONG got = 0;
    ASSERT_EQ(stream->Read(buf, 5, &got), S_OK);
    EXPECT_EQ(std::string(buf, got), "image");
    // The first hand-over left the buffer empty, so there is nothing to detach a second time.
    EXPECT_EQ(ktest::Raised([&] { g.DetachStream(); }).GetLastErrorCode(), KE_NOT_INITIALIZED);
}
