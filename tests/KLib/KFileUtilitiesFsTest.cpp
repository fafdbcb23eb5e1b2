/*
 * Runs the file system helpers against real files in temporary folders: existence, building and
 * deleting trees, moving, times, name forms, long paths and system folders. Raw Windows calls
 * prepare or verify much of the state, so a helper is not judged only by another helper. Failures
 * are checked for the code on top of the record, for the Win32 cause below it and for the path
 * stored as information.
 */
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KTestErrors.h"
#include "KTestSupport.h"
#include <shlobj.h>

using F = CKFileUtilities;

namespace
{
const int32_t kNotFound = int32_t(0x80070002);
const int32_t kAccessDenied = int32_t(0x80070005);

bool IsReadOnly(const std::wstring& path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    // The failure value has every bit set and would pass the mask test, so it is ruled out first.
    // A missing file counts as not read-only.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

// Restores the current directory when a test moved it.
struct CurrentDir
{
    explicit CurrentDir(const std::wstring& dir)
    {
        wchar_t buf[1024];
        GetCurrentDirectoryW(1024, buf);
        saved = buf;
        SetCurrentDirectoryW(dir.c_str());
    }
    // Runs even when a check ends the test early, so later tests do not start in a folder that is
    // gone.
    ~CurrentDir() { SetCurrentDirectoryW(saved.c_str()); }
    std::wstring saved;
};
} // namespace

TEST(KFileSystem, ExistenceAndDirectoryTests)
{
    ktest::TempDir tmp;
    ktest::WriteBytes(tmp / L"f.txt", "abc");
    CreateDirectoryW((tmp / L"sub").c_str(), nullptr);
    struct Case
    {
        std::wstring path;
        // The two answers are independent: a drive root or a path with a trailing separator is a
        // directory although the existence test finds nothing.
        bool exists, directory;
    } cases[] = {
        {tmp / L"f.txt", true, false}, {tmp / L"sub", true, true},
        {tmp / L"sub\\", false, true}, // the search finds nothing for a trailing separator
        {tmp / L"sub/", false, true},  {tmp / L"missing", false, false},
        {L"C:\\", false, true},        {L"C:/", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.path);
        EXPECT_EQ(F::FileExists(c.path), c.exists);
        EXPECT_EQ(F::IsDirectory(c.path), c.directory);
    }
    EXPECT_EQ(F::GetFileSize(tmp / L"f.txt"), 3u);
    // A missing file reports size 0 without an error, so 0 alone does not tell it from an empty
    // file.
    EXPECT_EQ(F::GetFileSize(tmp / L"missing"), 0u);

    F::CheckFileExists(tmp / L"f.txt");
    CKException e = ktest::Raised([&] { F::CheckFileExists(tmp / L"missing"); });
    EXPECT_EQ(e.GetLastErrorCode(), kNotFound);
    EXPECT_EQ(ktest::Info(e, L"File"), tmp / L"missing");
}

TEST(KFileSystem, BuildDirectory)
{
    ktest::TempDir tmp;
    // Mixed separators and a trailing one are accepted, and the missing levels are created one
    // below the other.
    F::BuildDirectory(tmp / L"a\\b/c\\");
    EXPECT_TRUE(F::IsDirectory(tmp / L"a\\b\\c"));
    F::BuildDirectory(tmp / L"a\\b"); // exists: nothing to do
    // The long path form with its prefix works as well; the prefix is not taken for a folder to
    // create.
    F::BuildDirectory(F::GetUnicodePath(tmp / L"x\\y"));
    EXPECT_TRUE(F::IsDirectory(tmp / L"x\\y"));

    ktest::WriteBytes(tmp / L"file", "x");
    CKException e = ktest::Raised([&] { F::BuildDirectory(tmp / L"file"); });
    // The name is taken by a file, which is not the harmless case of an existing folder. The
    // helper reports its own code and the path.
    EXPECT_EQ(e.GetLastErrorCode(), KE_CREATE_DIRECTORY);
    EXPECT_EQ(ktest::Info(e, L"Directory"), tmp / L"file");
    // A file in the middle of the chain: the platform's own error.
    EXPECT_TRUE(ktest::Raised([&] { F::BuildDirectory(tmp / L"file\\sub"); }).HasFacility(7));
    EXPECT_EQ(ktest::Raised([] { F::BuildDirectory(L""); }).GetLastErrorCode(), KE_INVALID_PARAMETER);
}

TEST(KFileSystem, BuildDirectoryRelativeToCurrentDirectory)
{
    ktest::TempDir tmp;
    // Declared after the temporary folder and therefore destroyed before it. Windows does not
    // remove a folder that is still a process's current directory.
    CurrentDir cd(tmp.Path());
    F::BuildDirectory(L"rel\\deeper");
    EXPECT_TRUE(F::IsDirectory(tmp / L"rel\\deeper"));
}

TEST(KFileSystem, DeleteDirectoryWithReadOnlyFiles)
{
    ktest::TempDir tmp;
    std::wstring root = tmp / L"tree";
    F::BuildDirectory(root + L"\\a\\b");
    F::BuildDirectory(root + L"\\empty");
    for (const wchar_t* f : {L"\\top.txt", L"\\a\\ro.txt", L"\\a\\b\\deep.bin"})
        ktest::WriteBytes(root + f, "data");
    // Windows refuses to delete a read-only file, so the tree can go only if the attribute is
    // cleared on the way down. One such file sits at each of two depths.
    F::SetFileReadonly(root + L"\\a\\ro.txt", true);
    F::SetFileReadonly(root + L"\\a\\b\\deep.bin", true);
    // Without this the deletion below could succeed and prove nothing about read-only files.
    ASSERT_TRUE(IsReadOnly(root + L"\\a\\ro.txt"));

    EXPECT_TRUE(F::DeleteDirectory(root));
    EXPECT_FALSE(F::FileExists(root));
    // Only the named folder goes; its parent stays.
    EXPECT_TRUE(F::IsDirectory(tmp.Path()));

    CKException e = ktest::Raised([&] { F::DeleteDirectory(tmp / L"missing"); });
    EXPECT_TRUE(e.HasFacility(7));
    EXPECT_EQ(ktest::Info(e, L"CKFileUtilities::DeleteDirectory()Path"), tmp / L"missing");
}

TEST(KFileSystem, DeleteDirectoryNeverFollowsALink)
{
    // The link target is a separate temporary folder, so its file can disappear only if the
    // deletion walks through a link.
    ktest::TempDir outside, tree;
    ktest::WriteBytes(outside / L"sentinel.txt", "keep me");
    // A link below the folder, and a folder that is itself a link.
    CKFileUtilities::BuildDirectory(tree / L"top\\sub");
    ASSERT_TRUE(ktest::MakeJunction(tree / L"top\\sub\\link", outside.Path()));
    ASSERT_TRUE(ktest::MakeJunction(tree / L"linked", outside.Path()));
    ASSERT_TRUE(CKFileUtilities::FileExists(tree / L"linked\\sentinel.txt")) << "the link does not lead there";

    for (const wchar_t* folder : {L"top", L"linked"})
    {
        SCOPED_TRACE(KWideToUtf8(folder));
        try
        {
            CKFileUtilities::DeleteDirectory(tree / folder);
            EXPECT_FALSE(CKFileUtilities::FileExists(tree / folder));
        }
        catch (const CKException&)
        {
            // Wine 8 cannot remove a link itself (it removes neither link nor target); Windows can.
        }
        // Checked whether or not the deletion succeeded, since the content behind the link must
        // survive in both cases.
        EXPECT_EQ(ktest::ReadBytes(outside / L"sentinel.txt"), "keep me");
    }
    // The links are taken away before the temporary folders are destroyed, so that their cleanup
    // does not meet them.
    ktest::RemoveJunction(tree / L"top\\sub\\link");
    ktest::RemoveJunction(tree / L"linked");
}

TEST(KFileSystem, DeleteAndReadOnly)
{
    ktest::TempDir tmp;
    std::wstring f = tmp / L"ro.txt";
    ktest::WriteBytes(f, "x");
    F::SetFileReadonly(f, true);
    EXPECT_TRUE(IsReadOnly(f));

    // With false the read-only attribute is respected. The record then holds the Win32 refusal
    // below and KE_DELETE_FILE on top, and HasErrorCode finds the lower one.
    CKException e = ktest::Raised([&] { F::DeleteFileW(f, false); });
    EXPECT_EQ(e.GetLastErrorCode(), KE_DELETE_FILE);
    EXPECT_TRUE(e.HasErrorCode(kAccessDenied));
    EXPECT_EQ(ktest::Info(e, L"File"), f);
    EXPECT_TRUE(F::FileExists(f));

    // With true the attribute is no obstacle and the file is removed.
    F::DeleteFileW(f, true);
    EXPECT_FALSE(F::FileExists(f));

    // The runtime library's error number and text.
    CKException ro = ktest::Raised([&] { F::SetFileReadonly(tmp / L"missing", false); });
    EXPECT_EQ(ro.GetLastErrorCode(), ENOENT);
    EXPECT_EQ(ro.GetDescription(), std::wstring(_wcserror(ENOENT)) + L"\n");
}

TEST(KFileSystem, MoveFile)
{
    ktest::TempDir tmp;
    std::wstring src = tmp / L"src.txt", dst = tmp / L"dst.txt";
    ktest::WriteBytes(src, "new");
    ktest::WriteBytes(dst, "old");
    F::SetFileReadonly(dst, true);

    // With true the occupied, read-only destination stops the move. The record names both files,
    // and the Win32 cause lies below KE_MOVE_FILE.
    CKException e = ktest::Raised([&] { F::MoveFileW(src, dst, true); });
    EXPECT_EQ(e.GetLastErrorCode(), KE_MOVE_FILE);
    EXPECT_TRUE(e.HasFacility(7));
    EXPECT_EQ(ktest::Info(e, L"SrcFile"), src);
    EXPECT_EQ(ktest::Info(e, L"DstFile"), dst);

    F::MoveFileW(src, dst, false); // replaces the read-only destination
    EXPECT_EQ(ktest::ReadBytes(dst), "new");
    EXPECT_FALSE(F::FileExists(src));

    // A move that cannot happen leaves the destination alone.
    EXPECT_EQ(ktest::Raised([&] { F::MoveFileW(tmp / L"missing", dst, false); }).GetLastErrorCode(),
              KE_MOVE_FILE);
    EXPECT_EQ(ktest::ReadBytes(dst), "new");
}

TEST(KFileSystem, FileTimes)
{
    ktest::TempDir tmp;
    std::wstring f = tmp / L"t.txt";
    ktest::WriteBytes(f, "x");
    SYSTEMTIME st = {2001, 2, 0, 3, 4, 5, 6, 0}; // 3 Feb 2001 04:05:06 UTC
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    {
        HANDLE h = CreateFileW(f.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // All three times get the same value, so a single expected number serves each kind.
        SetFileTime(h, &ft, &ft, &ft);
        CloseHandle(h);
    }
    // Dates are counted in days from 30 December 1899, with the time as a fraction. 3 February
    // 2001 is day 36925 and 04:05:06 is 14706 of 86400 seconds, about 0.1702. The tolerance of
    // 1e-6 days is under a tenth of a second.
    double expected = 36925 + (4 * 3600 + 5 * 60 + 6) / 86400.0;
    for (int which : {KFT_CREATION, KFT_LAST_ACCESS, KFT_LAST_WRITE})
        EXPECT_NEAR(F::GetFileTime(f, which, false), expected, 1e-6) << which;

    FILETIME local;
    SYSTEMTIME lst;
    // The local value is worked out with the Windows conversions, so the test does not depend on
    // the time zone of the machine.
    FileTimeToLocalFileTime(&ft, &local);
    FileTimeToSystemTime(&local, &lst);
    double localDate = 0;
    SystemTimeToVariantTime(&lst, &localDate);
    EXPECT_NEAR(F::GetFileTime(f, KFT_LAST_WRITE, true), localDate, 1e-6);

    // A selector that names none of the three times is rejected as a parameter error.
    EXPECT_EQ(ktest::Raised([&] { F::GetFileTime(f, 3, false); }).GetLastErrorCode(), KE_INVALID_PARAMETER);
    CKException e = ktest::Raised([&] { F::GetFileTime(tmp / L"missing", KFT_LAST_WRITE, false); });
    EXPECT_EQ(e.GetLastErrorCode(), KE_FILE_OPEN);
    EXPECT_TRUE(e.HasErrorCode(kNotFound));
    EXPECT_EQ(ktest::Info(e, L"File"), tmp / L"missing");
}

TEST(KFileSystem, LongAndShortNames)
{
    ktest::TempDir tmp;
    std::wstring dir = tmp / L"A rather long folder name";
    F::BuildDirectory(dir);
    std::wstring shortForm = F::GetShortFilePath(dir);
    EXPECT_EQ(shortForm.find(L"\\\\?\\"), std::wstring::npos);
    EXPECT_TRUE(F::IsDirectory(shortForm));
    // A volume may have no short names, so the test does not demand a different text. It only
    // requires that both forms lead to the same long name.
    EXPECT_EQ(F::GetLongFilePath(shortForm), F::GetLongFilePath(dir));
    // A missing path is handed back unchanged here, while the long form below raises an error.
    EXPECT_EQ(F::GetShortFilePath(tmp / L"missing"), tmp / L"missing");

    CKException e = ktest::Raised([&] { F::GetLongFilePath(tmp / L"missing"); });
    EXPECT_TRUE(e.HasFacility(7));
    EXPECT_EQ(ktest::Info(e, L"File"), tmp / L"missing");
    EXPECT_EQ(ktest::Info(e, L"FileSentToWin32"), tmp / L"missing");
}

TEST(KFileSystem, PathsBeyondTheClassicLimit)
{
    ktest::TempDir tmp;
    std::wstring deep = tmp.Path();
    // Goes past the 260 characters of MAX_PATH, which ordinary Win32 paths may not exceed.
    while (deep.size() < 300)
        deep += L"\\segment_of_a_deep_tree";
    std::wstring file = deep + L"\\file.txt";
    F::WriteTextFile(file, L"deep", false, KENC_UTF8);
    EXPECT_TRUE(F::FileExists(file));
    EXPECT_TRUE(F::IsDirectory(deep));
    // Four letters plus the three bytes of the UTF-8 mark.
    EXPECT_EQ(F::GetFileSize(file), 7u);
    // The mark in the file decides, so the ANSI default is not used.
    EXPECT_EQ(F::ReadTextFile(file, KENC_ANSI), L"deep");
    F::MoveFileW(file, deep + L"\\moved.txt", true);
    EXPECT_TRUE(F::FileExists(deep + L"\\moved.txt"));
    // Every level has the same name, so deleting the first one removes the whole chain.
    F::DeleteDirectory(tmp / L"segment_of_a_deep_tree");
    EXPECT_FALSE(F::FileExists(tmp / L"segment_of_a_deep_tree"));
}

TEST(KFileSystem, SystemFolders)
{
    std::wstring temp = F::GetTempDirectory();
    EXPECT_EQ(temp.back(), L'\\');
    EXPECT_TRUE(F::IsDirectory(temp));

    wchar_t cur[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cur);
    EXPECT_EQ(F::GetCurrentDirectoryW(), cur);

    std::wstring windows = F::SHGetFolder(CSIDL_WINDOWS);
    EXPECT_TRUE(F::IsDirectory(windows));
    CKException bad = ktest::Raised([] { F::SHGetFolder(0x7F); });
    // A failed HRESULT has its top bit set and is therefore negative as a signed number.
    EXPECT_LT(bad.GetLastErrorCode(), 0); // an HRESULT

    LPITEMIDLIST list = nullptr;
    // The list is used right after this, so a failure has to end the test here.
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_WINDOWS, &list), S_OK);
    EXPECT_EQ(F::SHGetPathFromItemListAndDisposeIt(list), windows);
    EXPECT_EQ(ktest::Raised([] { F::SHGetPathFromItemListAndDisposeIt(nullptr); }).GetLastErrorCode(),
              KE_SHGETPATH);
}
