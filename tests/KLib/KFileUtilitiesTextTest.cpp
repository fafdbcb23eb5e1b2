/*
 * Checks how text files are decoded and encoded, byte for byte. On reading, a byte order mark
 * decides first, then the position of zero bytes, and only then the caller's default. On writing,
 * a new or replaced file gets the mark of its encoding, ANSI having none, while an append can take
 * the encoding from the file itself. The raw byte helpers prepare and inspect the files, so
 * reading and writing are tested independently of each other.
 */
#include "KBufMalloc.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KTestErrors.h"
#include "KTestSupport.h"

using F = CKFileUtilities;

TEST(KTextFile, ReadDetectsEncoding)
{
    struct Case
    {
        const char* name;
        // Contents with zero bytes are built with an explicit length, as the string would
        // otherwise end at the first zero. Some literals are split after the mark because a
        // following letter such as "a" would be read as part of the hexadecimal escape.
        std::string bytes;
        // Used only when the bytes do not reveal the encoding. "<" followed by a zero byte is read
        // as little endian even with ANSI as the default.
        int defaultEncoding;
        // An incomplete last unit is dropped: in the odd byte case the mark and "a" use four
        // bytes, and the fifth yields no character.
        std::wstring text;
    } cases[] = {
        {"empty", "", KENC_ANSI, L""},
        {"LE mark only", "\xFF\xFE", KENC_ANSI, L""},
        {"BE mark only", "\xFE\xFF", KENC_ANSI, L""},
        {"UTF-8 mark only", "\xEF\xBB\xBF", KENC_ANSI, L""},
        {"LE",
         std::string("\xFF\xFE"
                     "a\0\xE9\0",
                     6),
         KENC_ANSI, L"a\xE9"},
        {"LE odd byte",
         std::string("\xFF\xFE"
                     "a\0b",
                     5),
         KENC_ANSI, L"a"},
        {"BE", std::string("\xFE\xFF\0a\x20\xAC", 6), KENC_ANSI, L"a\x20AC"},
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "\xC3\xA9t\xC3\xA9",
         KENC_ANSI, L"\xE9t\xE9"},
        {"LE without mark", std::string("<\0a\0>\0", 6), KENC_ANSI, L"<a>"},
        {"BE without mark", std::string("\0<\0a\0>", 6), KENC_ANSI, L"<a>"},
        {"UTF-8 by default", "\xC3\xA9t\xC3\xA9", KENC_UTF8, L"\xE9t\xE9"},
        {"ANSI", "plain text", KENC_ANSI, L"plain text"},
        {"mark wins over default",
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         KENC_UTF8, L"a"},
        {"valid UTF-8 without mark", "Ger\xC3\xA4t \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A", KENC_UTF8_ELSE_ANSI,
         L"Ger\xE4t \x0639\x0631\x0628\x064A"},
        {"plain ASCII either way", "plain text", KENC_UTF8_ELSE_ANSI, L"plain text"},
    };
    ktest::TempDir tmp;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::wstring path = tmp / L"in.txt";
        ktest::WriteBytes(path, c.bytes);
        EXPECT_EQ(F::ReadTextFile(path, c.defaultEncoding), c.text);
        // The same bytes must give the same text from memory as from the file.
        EXPECT_EQ(F::FileContentToString(c.bytes.data(), c.bytes.size(), c.defaultEncoding), c.text);
    }
    // ANSI through the system code page, whatever it is.
    std::string ansi = "caf\xE9";
    ktest::WriteBytes(tmp / L"ansi.txt", ansi);
    EXPECT_EQ(F::ReadTextFile(tmp / L"ansi.txt", KENC_ANSI), KAnsiToWide(ansi));
    // Not valid UTF-8: the code page's reading, not replacement characters.
    EXPECT_EQ(F::ReadTextFile(tmp / L"ansi.txt", KENC_UTF8_ELSE_ANSI), KAnsiToWide(ansi));

    CKBufMalloc buf;
    // The length is given because the content holds zero bytes: two for the mark and two for each
    // letter.
    buf.Copy("\xFF\xFEh\0i\0", 6);
    EXPECT_EQ(F::FileContentToString(buf, KENC_ANSI), L"hi");
}

TEST(KTextFile, ReadMissingFile)
{
    ktest::TempDir tmp;
    CKException e = ktest::Raised([&] { F::ReadTextFile(tmp / L"missing.txt", KENC_ANSI); });
    // The Win32 code for a missing file stays the newest real entry, and the file name is added to
    // it as information.
    EXPECT_EQ(e.GetLastErrorCode(), int32_t(0x80070002));
    EXPECT_EQ(ktest::Info(e, L"Filename"), tmp / L"missing.txt");
}

TEST(KTextFile, WriteEachEncoding)
{
    struct Case
    {
        int encoding;
        std::string bytes;
    } cases[] = {
        {KENC_ANSI, "ab"},
        {KENC_UTF16LE, std::string("\xFF\xFE"
                                   "a\0\xAC\x20",
                                   6)},
        {KENC_UTF16BE, std::string("\xFE\xFF\0a\x20\xAC", 6)},
        {KENC_UTF8, "\xEF\xBB\xBF"
                    "a\xE2\x82\xAC"},
    };
    ktest::TempDir tmp;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.encoding);
        std::wstring path = tmp / L"sub\\dir\\out.txt"; // directories are built
        // The euro sign has no fixed byte in the system code page, so the ANSI case uses plain
        // letters.
        std::wstring text = c.encoding == KENC_ANSI ? L"ab" : L"a\x20AC";
        F::WriteTextFile(path, text, false, c.encoding);
        EXPECT_EQ(ktest::ReadBytes(path), c.bytes);
        // ANSI is passed as the default on purpose: the three marked files must be recognised by
        // their marks alone.
        EXPECT_EQ(F::ReadTextFile(path, KENC_ANSI), text);
        F::WriteTextFile(path, text, false, c.encoding); // replaces, no second mark
        EXPECT_EQ(ktest::ReadBytes(path), c.bytes);
    }
}

TEST(KTextFile, AppendTakesEncodingFromMark)
{
    struct Case
    {
        const char* name;
        std::string existing;
        // KENC_AS_FILE takes the encoding from the mark. A named encoding is used as given, even
        // if the file is marked differently, and a mark is written only when the file is empty.
        int encoding;
        std::string result;
    } cases[] = {
        {"UTF-8",
         "\xEF\xBB\xBF"
         "a",
         KENC_AS_FILE,
         "\xEF\xBB\xBF"
         "a\xC3\xA9"},
        {"LE",
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         KENC_AS_FILE,
         std::string("\xFF\xFE"
                     "a\0\xE9\0",
                     6)},
        {"BE", std::string("\xFE\xFF\0a", 4), KENC_AS_FILE, std::string("\xFE\xFF\0a\0\xE9", 6)},
        {"no mark is ANSI", "abc", KENC_AS_FILE, "abc?"},
        {"empty file gets a mark", "", KENC_UTF8, "\xEF\xBB\xBF\xC3\xA9"},
        {"given encoding, no mark",
         "\xEF\xBB\xBF"
         "a",
         KENC_UTF16LE,
         std::string("\xEF\xBB\xBF"
                     "a\xE9\0",
                     6)},
    };
    ktest::TempDir tmp;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::wstring path = tmp / L"append.txt";
        ktest::WriteBytes(path, c.existing);
        std::wstring text = L"\xE9";
        std::string expected = c.result;
        // What the accented letter becomes depends on the system code page, so the expected bytes
        // come from the conversion itself and replace the entry in the table.
        if (std::string(c.name) == "no mark is ANSI")
        {
            std::vector<uint8_t> ansi;
            F::StringToFileContent(text, ansi, KENC_ANSI, false);
            expected = c.existing + std::string(ansi.begin(), ansi.end());
        }
        F::WriteTextFile(path, text, true, c.encoding);
        EXPECT_EQ(ktest::ReadBytes(path), expected);
    }
    // A missing file is created, with its mark.
    F::WriteTextFile(tmp / L"new.txt", L"x", true, KENC_UTF8);
    EXPECT_EQ(ktest::ReadBytes(tmp / L"new.txt"), "\xEF\xBB\xBFx");
}

TEST(KTextFile, NoEncodingToChooseFails)
{
    ktest::TempDir tmp;
    // One or two bytes without a mark are too little to settle the encoding, whereas the three
    // bytes "abc" in the test above are accepted as ANSI.
    for (const char* existing : {"a", "ab"})
    {
        std::wstring path = tmp / L"short.txt";
        ktest::WriteBytes(path, existing);
        CKException e = ktest::Raised([&] { F::WriteTextFile(path, L"more", true, KENC_AS_FILE); });
        EXPECT_EQ(e.GetLastErrorCode(), KE_INVALID_PARAMETER);
        EXPECT_EQ(ktest::Info(e, L"Filename"), path);
        EXPECT_EQ(ktest::Info(e, L"Content"), L"more");
        // The failure comes before anything is written, so the file keeps its content.
        EXPECT_EQ(ktest::ReadBytes(path), existing);
    }
    std::vector<uint8_t> bytes;
    // 5 names no encoding, and the conversion refuses it instead of choosing a default.
    EXPECT_EQ(ktest::Raised([&] { F::StringToFileContent(L"x", bytes, 5, true); }).GetLastErrorCode(),
              KE_INVALID_PARAMETER);
}

TEST(KTextFile, BareFileNameIsWrittenInCurrentDirectory)
{
    ktest::TempDir tmp;
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    SetCurrentDirectoryW(tmp.Path().c_str());
    // The name has no directory part, so there is no folder to build and the write must not fail
    // over the empty path.
    F::WriteTextFile(L"bare.txt", L"x", false, KENC_ANSI);
    std::wstring back = F::ReadTextFile(L"bare.txt", KENC_ANSI);
    // The old directory is restored before the checks and before the temporary folder is
    // destroyed.
    SetCurrentDirectoryW(saved);
    EXPECT_EQ(back, L"x");
    // Read through the full path, which proves where the bare name ended up.
    EXPECT_EQ(ktest::ReadBytes(tmp / L"bare.txt"), "x");
}

TEST(KTextFile, StringToFileContentAppends)
{
    // The byte already present shows that the conversion adds to the vector instead of replacing
    // its content.
    std::vector<uint8_t> bytes = {'>'};
    F::StringToFileContent(L"a", bytes, KENC_UTF16BE, true);
    F::StringToFileContent(L"b", bytes, KENC_ANSI, true); // ANSI has no mark
    // One byte was there, the first call adds a two-byte mark and two bytes for "a", and the
    // second adds a single "b", six in all. The mark is written although the vector was not empty,
    // since here the flag decides.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(">\xFE\xFF\0ab", 6));
}
