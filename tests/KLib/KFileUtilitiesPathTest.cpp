/*
 * Checks the helpers that work on path text alone, so the names used need not exist on disk.
 * Tables pair an input with the exact output for splitting, joining, the long path prefix,
 * absolute paths and readable sizes. Both slash and backslash count as separators throughout, and
 * single checks cover empty strings, where several helpers return the input while others raise a
 * parameter error.
 */
#include "KFileUtilities.h"
#include "KTestErrors.h"

using F = CKFileUtilities;

TEST(KFilePathText, NameDirectoryAndExtension)
{
    struct Case
    {
        // The directory part keeps its last separator, so dir and name joined give the path again.
        // Stem and ext likewise give the name, except for a name with a leading dot, which yields
        // neither. Only the last dot splits: "c.tar.gz" gives "c.tar" and ".gz".
        const wchar_t *path, *name, *dir, *stem, *ext;
    } cases[] = {
        {L"C:\\x\\f", L"f", L"C:\\x\\", L"f", L""},
        {L"c.txt", L"c.txt", L"", L"c", L".txt"},
        {L"dir\\c.tar.gz", L"c.tar.gz", L"dir\\", L"c.tar", L".gz"},
        {L"readme", L"readme", L"", L"readme", L""},
        {L"a.d/readme", L"readme", L"a.d/", L"readme", L""}, // only dot in a directory name
        {L"dir\\.profile", L".profile", L"dir\\", L"", L""}, // a leading dot is no extension
        {L".profile", L".profile", L"", L"", L""},
        {L"C:\\x\\", L"", L"C:\\x\\", L"", L""},
        {L"x/y\\z.", L"z.", L"x/y\\", L"z", L"."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.path);
        EXPECT_EQ(F::GetFilenameFromPath(c.path), c.name);
        EXPECT_EQ(F::GetPathFromFilename(c.path), c.dir);
        EXPECT_EQ(F::GetFilenameWithoutExtension(c.path), c.stem);
        EXPECT_EQ(F::GetFileExtension(c.path), c.ext);
    }
}

TEST(KFilePathText, SeparatorsAndConcat)
{
    EXPECT_EQ(F::ConcatPathname(L"C:\\a", L"\\b"), L"C:\\a\\b");
    EXPECT_EQ(F::ConcatPathname(L"C:\\a\\", L"b"), L"C:\\a\\b");
    // Exactly one separator remains at the joint. When both sides bring one, the first string's is
    // kept.
    EXPECT_EQ(F::ConcatPathname(L"C:\\a/", L"/b"), L"C:\\a/b");
    EXPECT_EQ(F::ConcatPathname(L"C:\\a", L""), L"C:\\a");
    EXPECT_EQ(F::ConcatPathname(L"", L""), L"");
    // An empty first part is accepted only together with an empty second one. Otherwise the result
    // would silently become a relative path.
    CKException e = ktest::Raised([] { F::ConcatPathname(L"", L"b"); });
    EXPECT_EQ(e.GetLastErrorCode(), KE_INVALID_PARAMETER);
    EXPECT_EQ(ktest::Info(e, L"CKFileUtilities::ConcatPathname()str2"), L"b");
    // The empty first argument must still be recorded, so the presence of its child is checked
    // rather than its text.
    EXPECT_TRUE(
        e.GetRecord().GetAllChildren().front()->GetChildren(L"CKFileUtilities::ConcatPathname()str1").size());

    // An empty path stays empty, since a lone separator would turn it into the root.
    EXPECT_EQ(F::EnsurePathSeparatorAtEnd(L"", L"\\"), L"");
    EXPECT_EQ(F::EnsurePathSeparatorAtEnd(L"a/", L"\\"), L"a/");
    EXPECT_EQ(F::EnsurePathSeparatorAtEnd(L"a", L"/"), L"a/");
    // Separators are replaced one for one, so the double one at the end is not collapsed.
    EXPECT_EQ(F::SetPathSeparator(L"a/b\\c//", L'\\'), L"a\\b\\c\\\\");

    std::wstring start, end;
    F::GetStartEndSeparators(L"\\\\/srv\\x/\\", start, end);
    EXPECT_EQ(start, L"\\\\/");
    EXPECT_EQ(end, L"/\\");
    F::GetStartEndSeparators(L"//", start, end);
    EXPECT_EQ(start, L"//");
    // With nothing but separators all of them count as leading. The end string still held the
    // earlier result, so this also shows that it is cleared.
    EXPECT_EQ(end, L"");
}

TEST(KFilePathText, RelativeAndLongPathForms)
{
    struct Case
    {
        const wchar_t* path;
        // Only a drive letter or a double backslash makes a path absolute here, so "\dir" counts
        // as relative and "C:dir" does not.
        bool relative;
        // A relative path gets no prefix, only backslashes. A network path replaces its two
        // leading backslashes by the UNC prefix, and a prefixed path is left alone.
        const wchar_t* unicode;
    } cases[] = {
        {L"", true, L""},
        {L"\\dir", true, L"\\dir"},
        {L"dir/x", true, L"dir\\x"},
        {L"C:dir", false, L"\\\\?\\C:dir"},
        {L"C:/a/b", false, L"\\\\?\\C:\\a\\b"},
        {L"\\\\srv\\share\\f", false, L"\\\\?\\UNC\\srv\\share\\f"},
        {L"\\\\?\\C:\\a", false, L"\\\\?\\C:\\a"},
        {L"\\\\?\\UNC\\srv\\s", false, L"\\\\?\\UNC\\srv\\s"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.path);
        EXPECT_EQ(F::IsRelativePath(c.path), c.relative);
        EXPECT_EQ(F::GetUnicodePath(c.path), c.unicode);
    }
    EXPECT_EQ(F::RemoveUnicodePath(L"\\\\?\\UNC\\srv\\share\\f"), L"\\\\srv\\share\\f");
    EXPECT_EQ(F::RemoveUnicodePath(L"\\\\?\\C:\\a"), L"C:\\a");
    EXPECT_EQ(F::RemoveUnicodePath(L"C:\\a"), L"C:\\a");
}

TEST(KFilePathText, MakeAbsolutePath)
{
    struct Case
    {
        // Each ".." removes one folder, and it cancels a folder of the path itself as well. From
        // "C:\a" the first of three removes "a" and the other two find nothing left, giving
        // "C:\c".
        const wchar_t *base, *path, *result;
    } cases[] = {
        {L"C:\\a\\b", L"..\\c", L"C:\\a\\c"},
        {L"C:\\a\\b\\", L"c/d\\", L"C:\\a\\b\\c\\d\\"},
        {L"C:\\a", L".\\c", L"C:\\a\\.\\c"},    // "." stays
        {L"C:\\a", L"..\\..\\..\\c", L"C:\\c"}, // never above the drive
        {L"\\\\srv\\share", L"x\\..\\y", L"\\\\srv\\share\\y"},
        {L"anything", L"D:\\abs", L"D:\\abs"}, // absolute path unchanged
        {L"", L"\\\\srv\\x", L"\\\\srv\\x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(F::MakeAbsolutePath(c.base, c.path), c.result) << c.base << L" + " << c.path;
    EXPECT_EQ(ktest::Raised([] { F::MakeAbsolutePath(L"", L"rel"); }).GetLastErrorCode(),
              KE_INVALID_PARAMETER);
}

TEST(KFilePathText, FormatFileSizeBoundaries)
{
    struct Case
    {
        // A unit is kept until the size reaches 2048 of it, and GB is the last one. The unit is
        // chosen before rounding: 2097151 bytes are still below 2048 kB, so 2047.999 prints as
        // "2048 kB" and not as "2 MB".
        uint64_t size;
        const wchar_t* text;
    } cases[] = {
        {0, L"0 B"},
        {2047, L"2047 B"},
        {2048, L"2 kB"},
        {2048 * 1024 - 1, L"2048 kB"}, // 2047.999 rounds up
        {2048 * 1024, L"2 MB"},
        {3 * 512, L"1536 B"},
        {5 * 1024 + 512, L"6 kB"}, // half rounds up
        {1ull << 40, L"1024 GB"},
        {5000ull << 30, L"5000 GB"},
        {~0ull, L"17179869184 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(F::FormatFileSize(c.size, false), c.text) << c.size;
    // The second argument puts the unit before the number and encloses both in the Unicode marks
    // for left-to-right embedding and its end.
    EXPECT_EQ(F::FormatFileSize(2048, true), std::wstring(L"\x202AkB 2\x202C"));
}
