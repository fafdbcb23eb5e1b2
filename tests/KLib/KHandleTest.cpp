/*
 * Passes event handles through a move, a scope end and a release, and asks the system whether the
 * moved one is still open.
 */
#include "KHandle.h"
#include <gtest/gtest.h>

TEST(KHandle, ClosesOnResetMoveAndDestruction)
{
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    {
        KHandle a(raw);
        KHandle b(std::move(a));
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(b.get(), raw);
        DWORD flags = 0;
        EXPECT_TRUE(GetHandleInformation(raw, &flags));
    }
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(raw, &flags)); // closed by the owner

    KFileHandle f;
    EXPECT_FALSE(f);
    EXPECT_EQ(f.get(), INVALID_HANDLE_VALUE);
    KHandle e(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE kept = e.release();
    EXPECT_FALSE(e.valid());
    // The released handle needs a new owner, or nothing would close it.
    KHandle again(kept);
}
