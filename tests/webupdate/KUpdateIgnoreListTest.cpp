/*
 * Takes the list of ignored updates through its whole cycle: load, merge entries in memory, save
 * as UTF-16, and load again into a fresh object. Entries turns the list into plain lines, so merge
 * results and reloaded files are compared in the same way. The remaining tests put broken, locked
 * or misplaced files in its way and check that loading still gives a usable empty list and that
 * the old content survives. Load comes before the first AddProgram throughout, also where no file
 * exists yet.
 */
#include "KHandle.h"
#include "KTestErrors.h"
#include "KException.h"
#include "KFileUtilities.h"
#include "KTestSupport.h"
#include "KTestUpdateSettings.h"
#include "KUpdateIgnoreList.h"
#include <gtest/gtest.h>

namespace
{
// Gives the low byte of each character first, so U+00E9 becomes E9 00. No byte order mark is
// added; callers put FF FE in front or compare the bytes after it.
std::string Utf16(const std::wstring& text)
{
    std::string bytes;
    for (wchar_t c : text)
    {
        bytes += char(c & 0xFF);
        bytes += char((c >> 8) & 0xFF);
    }
    return bytes;
}

// "id", "version", "ignore-completely" of each entry, absent ones as "-".
std::vector<std::wstring> Entries(const CKUpdateIgnoreList& list)
{
    std::vector<std::wstring> out;
    for (const XmlNode* p : list.GetPrograms())
    {
        std::wstring line;
        // GetAttribute gives null for an absent attribute, and the "-" keeps the fields in place:
        // an entry with no version but ignored completely reads "Maps - true".
        for (const XmlAttribute* a :
             {p->GetAttribute(L"id"), p->GetAttribute(L"version"), p->GetAttribute(L"ignore-completely")})
            line += (line.empty() ? L"" : L" ") + (a ? a->GetValue() : std::wstring(L"-"));
        out.push_back(line);
    }
    return out;
}

using Lines = std::vector<std::wstring>;
} // namespace

TEST(KUpdateIgnoreList, SavedFileHasTheExactBytes)
{
    ktest::TempDir dir;
    const std::wstring path = dir / L"sub\\UpdateIgnore.xml";
    CKUpdateIgnoreList list(path);
    // Neither the file nor its folder exists yet, and loading must accept that as an empty list.
    list.Load();
    list.AddProgram(L"PCSuite", L"7.1.18.0");
    // The version "*" stands for every version. It is stored as ignore-completely="true", with no
    // version attribute.
    list.AddProgram(L"Maps", L"*");
    list.AddProgram(L"Amp&", L"1.0");
    list.Save(); // builds the missing folder

    // The comparison is byte for byte, so tabs, CRLF, the space before "/>" and the missing line
    // break at the end are all part of the format.
    const std::wstring expected = L"<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n"
                                  L"<ignore-updates>\r\n"
                                  L"\t<program id=\"PCSuite\" version=\"7.1.18.0\" />\r\n"
                                  L"\t<program id=\"Maps\" ignore-completely=\"true\" />\r\n"
                                  L"\t<program id=\"Amp&amp;\" version=\"1.0\" />\r\n"
                                  L"</ignore-updates>";
    const std::string bytes = ktest::ReadBytes(path);
    // The test has to stop here on a shorter file, because substr(2) throws when the string has
    // fewer than 2 characters.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
    EXPECT_EQ(bytes.substr(2), Utf16(expected));

    CKUpdateIgnoreList again(path);
    again.Load();
    // "Amp&" comes back unescaped, so the escaping done on saving is undone on loading.
    EXPECT_EQ(Entries(again), (Lines{L"PCSuite 7.1.18.0 -", L"Maps - true", L"Amp& 1.0 -"}));
}

TEST(KUpdateIgnoreList, MergeRules)
{
    ktest::TempDir dir;
    CKUpdateIgnoreList list(dir / L"UpdateIgnore.xml");
    list.Load();
    EXPECT_TRUE(list.GetPrograms().empty());

    list.AddProgram(L"A", L"1.0");
    // One id has one entry, and the higher version wins: 2.0 replaces 1.0, and the 1.5 added next
    // changes nothing.
    list.AddProgram(L"A", L"2.0");
    EXPECT_EQ(Entries(list), (Lines{L"A 2.0 -"}));
    list.AddProgram(L"A", L"1.5");
    EXPECT_EQ(Entries(list), (Lines{L"A 2.0 -"}));
    list.AddProgram(L"A", L"2.0.0"); // equal: kept as written first
    EXPECT_EQ(Entries(list), (Lines{L"A 2.0 -"}));
    list.AddProgram(L"A", L"10.0"); // compared as numbers, not text
    EXPECT_EQ(Entries(list), (Lines{L"A 10.0 -"}));

    // Ignoring a program completely keeps the version already stored and adds the flag beside it.
    list.AddProgram(L"A", L"*");
    EXPECT_EQ(Entries(list), (Lines{L"A 10.0 true"}));
    // A newer version ends the complete ignoring. The flag is then set to "false" and not removed,
    // unlike in an entry that never had it, which shows "-".
    list.AddProgram(L"A", L"11.0");
    EXPECT_EQ(Entries(list), (Lines{L"A 11.0 false"}));

    // Ids match without regard to case; the stored spelling stays.
    list.AddProgram(L"a", L"12.0");
    EXPECT_EQ(Entries(list), (Lines{L"A 12.0 false"}));

    // Ignored completely first, a version later.
    list.AddUserIgnoredProgram(L"B", L"*");
    list.AddProgram(L"B", L"3.0");
    // The version given between the two "*" calls is kept, and the entry ends as ignored
    // completely.
    list.AddProgram(L"B", L"*");
    EXPECT_EQ(Entries(list), (Lines{L"A 12.0 false", L"B 3.0 true"}));

    // Ids that would not fit a path query are still found.
    list.AddProgram(L"C/\"x\"[1]", L"1.0");
    list.AddProgram(L"c/\"X\"[1]", L"2.0");
    EXPECT_EQ(Entries(list), (Lines{L"A 12.0 false", L"B 3.0 true", L"C/\"x\"[1] 2.0 -"}));
}

TEST(KUpdateIgnoreList, NothingIsWrittenBeforeSave)
{
    ktest::TempDir dir;
    CKUpdateIgnoreList list(dir / L"UpdateIgnore.xml");
    list.Load();
    list.AddProgram(L"A", L"1.0");
    EXPECT_FALSE(CKFileUtilities::FileExists(dir / L"UpdateIgnore.xml"));
}

TEST(KUpdateIgnoreList, BrokenOrForeignFileIsReplacedOnSave)
{
    // The last text is well-formed XML, so being parsed is not enough: the root element must be
    // the right one too.
    const std::string contents[] = {
        "<ignore-updates><program id=\"Old\" version=\"1.0\"", // cut short
        "not xml at all", "",
        "<other><program id=\"Old\" version=\"1.0\"/></other>", // not an ignore list
    };
    for (const std::string& content : contents)
    {
        // Each content gets a fresh folder, otherwise the file set aside in one round would be
        // counted in the next.
        ktest::TempDir dir;
        const std::wstring path = dir / L"UpdateIgnore.xml";
        ktest::WriteBytes(path, content);
        CKUpdateIgnoreList list(path);
        list.Load();
        EXPECT_TRUE(list.GetPrograms().empty()) << content;
        EXPECT_EQ(list.GetRoot().GetName(), L"ignore-updates");
        list.AddProgram(L"New", L"2.0");
        list.Save();

        CKUpdateIgnoreList again(path);
        again.Load();
        EXPECT_EQ(Entries(again), (Lines{L"New 2.0 -"})) << content;
        // What was there is kept for a person to look at, never lost.
        const std::vector<std::wstring> aside = ktest::NamesIn(dir.Path(), L".unreadable");
        // Exactly one file set aside is required before its name is used on the next line.
        ASSERT_EQ(aside.size(), 1u) << content;
        EXPECT_EQ(ktest::ReadBytes(dir / aside[0]), content);
    }
}

TEST(KUpdateIgnoreList, LoadsAnsiAndUtf16Files)
{
    ktest::TempDir dir;
    const std::wstring path = dir / L"UpdateIgnore.xml";
    ktest::WriteBytes(path,
                      "<?xml version=\"1.0\"?>\n<ignore-updates>\n  <program id=\"A\" version=\"1.0\"/>\n"
                      "  <other/>\n  <program id=\"B\" ignore-completely=\"TRUE\"/>\n</ignore-updates>\n");
    CKUpdateIgnoreList list(path);
    list.Load();
    // The unrelated element between the programs is skipped, and "TRUE" is handed back as the file
    // spells it.
    EXPECT_EQ(Entries(list), (Lines{L"A 1.0 -", L"B - TRUE"}));

    // A hex escape runs on for as long as hex digits follow; the "t" is none, so it ends the first
    // escape and the id is three characters long.
    ktest::WriteBytes(path, "\xFF\xFE" + Utf16(L"<ignore-updates><program id=\"\x00E9t\xE9\" version=\"2\"/>"
                                               L"</ignore-updates>"));
    list.Load(); // a second load replaces what was there
    EXPECT_EQ(Entries(list), (Lines{L"\x00E9t\xE9 2 -"}));
}

TEST(KUpdateIgnoreList, AnUnreadableListNeverStopsTheRun)
{
    {
        ktest::TempDir dir;
        const std::wstring path = dir / L"UpdateIgnore.xml";
        ktest::WriteBytes(path, "<ignore-updates><program id=\"Kept\" version=\"1.0\"/></ignore-updates>");
        // Held open without sharing: it exists but can be neither read nor moved.
        KFileHandle held(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        CKUpdateIgnoreList list(path);
        EXPECT_NO_THROW(list.Load());
        EXPECT_TRUE(list.GetPrograms().empty());
        EXPECT_EQ(list.GetRoot().GetName(), L"ignore-updates");
        // The handle has to be closed before the file can be read back. The bytes then show that
        // loading left the locked file as it was.
        held.reset();
        EXPECT_EQ(ktest::ReadBytes(path),
                  "<ignore-updates><program id=\"Kept\" version=\"1.0\"/></ignore-updates>");
    }
    {
        // A folder where the file belongs is moved aside, and the list can be saved again.
        ktest::TempDir dir;
        const std::wstring path = dir / L"UpdateIgnore.xml";
        // This makes UpdateIgnore.xml itself a folder. The child inside it shows later that the
        // folder was moved whole and not emptied or replaced.
        CKFileUtilities::BuildDirectory(path + L"\\inside");
        CKUpdateIgnoreList list(path);
        EXPECT_NO_THROW(list.Load());
        EXPECT_TRUE(list.GetPrograms().empty());
        // Checked before Save, so the move must already have happened during Load.
        const std::vector<std::wstring> aside = ktest::NamesIn(dir.Path(), L".unreadable");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(CKFileUtilities::IsDirectory(dir / (aside[0] + L"\\inside")));
        list.AddProgram(L"New", L"2.0");
        list.Save();
        CKUpdateIgnoreList again(path);
        again.Load();
        EXPECT_EQ(Entries(again), (Lines{L"New 2.0 -"}));
    }
}

TEST(KUpdateIgnoreList, ASaveThatFailsLeavesTheOldListWhole)
{
    ktest::TempDir dir;
    const std::wstring path = dir / L"UpdateIgnore.xml";
    CKUpdateIgnoreList list(path);
    list.Load();
    list.AddProgram(L"Old", L"1.0");
    list.Save();
    const std::string saved = ktest::ReadBytes(path);
    // The new text cannot be written: a folder stands where it goes first.
    CKFileUtilities::BuildDirectory(path + L"~new");
    list.AddProgram(L"New", L"2.0");
    // A failed save must leave the entry for New in memory, because the later save writes both
    // entries without adding it again.
    EXPECT_THROW(list.Save(), CKException);
    EXPECT_EQ(ktest::ReadBytes(path), saved);
    // With the obstacle gone the same object can save, and no "~new" name may remain afterwards.
    RemoveDirectoryW((path + L"~new").c_str());
    list.Save();
    EXPECT_EQ(ktest::NamesIn(dir.Path(), L"~new").size(), 0u);
    CKUpdateIgnoreList again(path);
    again.Load();
    EXPECT_EQ(Entries(again), (Lines{L"Old 1.0 -", L"New 2.0 -"}));
}

TEST(KUpdateIgnoreList, DefaultPathIsInTheUsersApplicationData)
{
    ktest::UpdateSettingsGuard guard;
    CKUpdateIgnoreList list;
    const std::wstring expected = ktest::UpdateSettingsGuard::AppDataFolder() + L"\\UpdateIgnore.xml";
    EXPECT_EQ(list.GetUpdateIgnoreXMLFilename(false), expected);
    EXPECT_FALSE(CKFileUtilities::FileExists(ktest::UpdateSettingsGuard::AppDataFolder()));
    // With true the call returns the same path and leaves its folder in place. The call with false
    // has to come first, since afterwards nothing would show whether it had made the folder.
    EXPECT_EQ(list.GetUpdateIgnoreXMLFilename(true), expected);
    EXPECT_TRUE(CKFileUtilities::IsDirectory(ktest::UpdateSettingsGuard::AppDataFolder()));

    list.Load();
    list.AddProgram(L"A", L"1.0");
    list.Save();
    // The mark is read from the expected path, so a list built without a path saves to the place
    // the getter names.
    EXPECT_EQ(ktest::ReadBytes(expected).substr(0, 2), std::string("\xFF\xFE"));
}
