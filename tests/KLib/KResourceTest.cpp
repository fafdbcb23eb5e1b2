/*
 * Loads a six-byte custom resource from the running executable into both buffer types, then checks
 * that a missing id raises an error and leaves the earlier content alone.
 */
#include "KBufHGlobal.h"
#include "KBufMalloc.h"
#include "KTestErrors.h"
#include "KResource.h"

TEST(KResource, LoadsProgramResource)
{
    CKBufMalloc buf;
    CKResource::LoadBinaryResource(nullptr, 999, L"KTESTDATA", buf);
    ASSERT_EQ(buf.GetSize(), 6u);
    // The explicit length makes the trailing zero byte part of the comparison.
    EXPECT_EQ(std::string(static_cast<const char*>(buf.GetBuf()), 6), std::string("KTEST\0", 6));

    CKBufHGlobal global;
    CKResource::LoadBinaryResource(GetModuleHandleW(nullptr), 999, L"KTESTDATA", global);
    EXPECT_EQ(global.GetSize(), 6u);

    CKException e = ktest::Raised([&] { CKResource::LoadBinaryResource(nullptr, 998, L"KTESTDATA", buf); });
    EXPECT_TRUE(e.HasFacility(7));
    EXPECT_EQ(buf.GetSize(), 6u); // untouched
}
