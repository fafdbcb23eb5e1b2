/*
 * Drives CKFile through opening, writing, seeking, reading and closing, and then through its
 * failures. The failures come from three sources that keep their own codes: the class itself when
 * no file is open, Win32 when the file is missing, and the C runtime's errno values.
 */
#include "KFile.h"
#include "KFileUtilities.h"
#include "KTestErrors.h"
#include "KTestSupport.h"
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

TEST(KFile, WriteSeekReadAndClose)
{
    ktest::TempDir tmp;
    std::wstring path = tmp / L"new\\dir\\data.bin";
    {
        CKFile f;
        f.Open(path, true); // the parent folders are built
        EXPECT_EQ(f.WriteBytes("0123456789", 10), 10u);
        // Four bytes before the end of ten is offset 6, so the following read gets only the 4
        // bytes left, although 8 were asked for. The casts select the 32-bit and 64-bit overloads.
        EXPECT_EQ(f.Seek(int32_t(-4), SEEK_END), 6);
        char buf[8] = {};
        EXPECT_EQ(f.ReadBytes(buf, sizeof buf), 4u);
        EXPECT_EQ(std::string(buf, 4), "6789");
        EXPECT_EQ(f.Seek(int64_t(2), SEEK_SET), 2);
        EXPECT_EQ(f.ReadBytes(buf, 3), 3u);
        EXPECT_EQ(std::string(buf, 3), "234");
        EXPECT_EQ(f.ReadBytes(buf, 0), 0u);
    }
    // Closed by the destructor: the file can go.
    CKFileUtilities::DeleteFileW(path);

    CKFile r;
    ktest::WriteBytes(tmp / L"in.bin", "abc");
    r.Open(tmp / L"in.bin", false);
    char buf[4];
    EXPECT_EQ(r.ReadBytes(buf, 4), 3u);
    // Reading at the end of the file returns 0 and raises no error.
    EXPECT_EQ(r.ReadBytes(buf, 4), 0u);
    CKException w = ktest::Raised([&] { r.WriteBytes("x", 1); });
    // The file was opened for reading, so the runtime refuses the write with EBADF.
    EXPECT_EQ(w.GetLastErrorCode(), EBADF);
    EXPECT_EQ(ktest::Raised([&] { r.Seek(int64_t(-10), SEEK_SET); }).GetLastErrorCode(), EINVAL);
    r.Close();
    EXPECT_FALSE(r.IsOpen());
    CKFileUtilities::DeleteFileW(tmp / L"in.bin");
}

TEST(KFile, Errors)
{
    ktest::TempDir tmp;
    CKFile f;
    EXPECT_EQ(ktest::Raised([&] { f.CheckFileOpen(); }).GetLastErrorCode(), KE_FILE_NOT_OPEN);
    char b;
    EXPECT_EQ(ktest::Raised([&] { f.ReadBytes(&b, 1); }).GetLastErrorCode(), KE_FILE_NOT_OPEN);

    CKException missing = ktest::Raised([&] { f.Open(tmp / L"nope\\missing.bin", false); });
    EXPECT_EQ(missing.GetLastErrorCode(), int32_t(0x80070002));
    EXPECT_EQ(ktest::Info(missing, L"File"), tmp / L"nope\\missing.bin");
    EXPECT_FALSE(CKFileUtilities::FileExists(tmp / L"nope")); // reading builds nothing

    // Exclusive creation of an existing file: the runtime's error number and text.
    ktest::WriteBytes(tmp / L"there.bin", "x");
    CKException exists = ktest::Raised([&] { f.OpenEx(tmp / L"there.bin", _O_CREAT | _O_EXCL | _O_WRONLY); });
    EXPECT_EQ(exists.GetLastErrorCode(), EEXIST);
    // Only the start is compared, since the description continues after the runtime's text.
    EXPECT_EQ(exists.GetDescription().substr(0, wcslen(_wcserror(EEXIST))), _wcserror(EEXIST));
}
