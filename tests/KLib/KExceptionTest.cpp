/*
 * Checks how an error record is built, described, searched, copied and turned into a user message.
 * Origin, Middle and Outer throw one error through three nested method guards, so the caught
 * record holds a real entry followed by one stack entry per guard. ThrowInGuard and CatchValue
 * push other C++ types through a guard to see what the guard makes of them. The handler test works
 * on the static caption and default text of CKUIErrorHandler, so it empties both again at its end.
 */
#include "KMethodGuard.h"
#include "KTestErrors.h"
#include "KUIErrorHandler.h"
#include <comdef.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <windows.h>

namespace
{
void Origin()
{
    // The name given here is what the stack trace prints. The guard catches what leaves the body,
    // adds a stack entry and lets the error travel on to the caller.
    KMETHOD_BEGIN(L"T::Origin")
    throw K_ERROR(KE_DELETE_FILE).AddInfo(L"File name", L"c:\\x.txt");
    KMETHOD_END
}
void Middle()
{
    KMETHOD_BEGIN(L"T::Middle")
    Origin();
    KMETHOD_END
}
void Outer()
{
    KMETHOD_BEGIN(L"T::Outer")
    Middle();
    KMETHOD_END
}
CKException Catch(void (*f)())
{
    return ktest::Raised(f);
}
// Both templates take the value by copy, so a string literal arrives as a plain character pointer
// and reaches the guard's pointer handlers instead of being thrown as an array.
template <typename T> void ThrowInGuard(T value)
{
    KMETHOD_BEGIN(L"T::Thrower")
    throw value;
    KMETHOD_END
}
template <typename T> CKException CatchValue(T value)
{
    try
    {
        ThrowInGuard(value);
    }
    catch (CKException& e)
    {
        return e;
    }
    // Reached only when the guard let nothing through. The empty record then fails the caller's
    // check for an error code.
    return CKException();
}
} // namespace

TEST(CKException, DescriptionSkipsStackEntries)
{
    CKException e = Catch(Outer);
    // The argument is a set of flags. With 0 only the newest real entry is described, and stack
    // entries are skipped although they were added later. The information name "File name" comes
    // back without its space.
    EXPECT_EQ(e.GetDescription(0), L"Failed to delete file.\n\tFilename:\tc:\\x.txt\n");
    EXPECT_EQ(e.GetRecord().GetChildCount(), 4u); // the error and three stack entries
    // Flag 4 adds the entry's error code, here 2012, in front of the other information.
    EXPECT_EQ(e.GetDescription(4), L"Failed to delete file.\n\terrorcode:\t2012\n\tFilename:\tc:\\x.txt\n");
    std::wstring full = e.GetFullDescription();
    EXPECT_EQ(full.find(L"Stacktrace."), std::wstring::npos);
    EXPECT_NE(full.find(L"Stack trace:\n\tKExceptionTest.cpp("), std::wstring::npos);
    EXPECT_NE(full.find(L") : T::Outer\n\t"), std::wstring::npos);
    // Origin appears twice: the throw line and the guard line.
    size_t first = full.find(L"T::Origin"), second = full.find(L"T::Origin", first + 1);
    EXPECT_NE(second, std::wstring::npos);
}

TEST(CKException, EmptyRecordAndPercent)
{
    CKException e;
    EXPECT_TRUE(e.IsEmpty());
    // Flags 7 ask for everything, so even an empty record yields the stack trace heading. With 0
    // nothing is left to print.
    EXPECT_EQ(e.GetDescription(7), L"\nStack trace:\n");
    EXPECT_EQ(e.GetDescription(0), L"");
    EXPECT_EQ(e.GetStackTrace(), L"Stack trace:\n");
    e.AddInfo(L"ignored", L"x"); // no real entry: nothing happens
    EXPECT_TRUE(e.IsEmpty());
    CKException p(L"100% done", 5, L"f.cpp", 1, L"F");
    // A percent sign in the description is doubled on output.
    EXPECT_EQ(p.GetDescription(), L"100%% done\n");
}

TEST(CKException, AllEntriesAndEmptyDescriptionWithInfo)
{
    CKException e(L"system text", KHResultFromWin32(2), L"a.cpp", 1, L"A");
    e.AddEntry(L"", 2012, L"a.cpp", 2, L"A");
    e.AddInfo(L"File", L"x");
    // An empty description still ends its line, so the text starts with a line break before the
    // information. Flag 1 then appends the older entries, newest first.
    EXPECT_EQ(e.GetDescription(0), L"\n\tFile:\tx\n");
    EXPECT_EQ(e.GetDescription(1), L"\n\tFile:\tx\nsystem text\n");
}

TEST(CKException, StackTraceDeduplicatesConsecutiveEntries)
{
    CKException e(L"x", 1, L"f.cpp", 10, L"F");
    e.AddEntry(L"Stacktrace.", KE_STACKTRACE, L"f.cpp", 10, L"F");
    e.AddEntry(L"Stacktrace.", KE_STACKTRACE, L"g.cpp", 20, L"G");
    e.AddEntry(L"plain", 7);
    // The trace runs from newest to oldest. Four entries give three lines, because the two
    // neighbours at f.cpp(10) in F are merged, and the entry added without a location prints the
    // Unknown texts.
    EXPECT_EQ(e.GetStackTrace(), L"Stack trace:\n\tUnknown file(Unknown line) : Unknown function"
                                 L"\n\tg.cpp(20) : G\n\tf.cpp(10) : F\n");
}

TEST(CKException, Win32CodesAndFacility)
{
    // A positive code keeps its low 16 bits under 0x80070000, so 0x12345 becomes 0x80072345. Zero
    // and negative values pass unchanged, which keeps success a success and does not wrap an
    // HRESULT twice.
    EXPECT_EQ(KHResultFromWin32(2), int32_t(0x80070002));
    EXPECT_EQ(KHResultFromWin32(0), 0);
    EXPECT_EQ(KHResultFromWin32(-5), -5);
    EXPECT_EQ(KHResultFromWin32(0x12345), int32_t(0x80072345));

    CKException e = CKException::FromWin32(2, L"f.cpp", 1, L"F");
    e.AddEntry(L"Failed to open file.", KE_FILE_OPEN, L"f.cpp", 2, L"F");
    // Codes are stored as signed decimal text, so 0x80070002 reads as -2147024894.
    EXPECT_EQ(e.GetRecord().GetAllChildren()[0]->GetChildren(L"errorcode")[0]->GetValue(), L"-2147024894");
    CKException match;
    // Facility 7 is the Win32 facility. The search looks past the newer KE_FILE_OPEN entry, and
    // the match receives only the entry that was found, not the whole record.
    EXPECT_TRUE(e.HasFacility(7, &match));
    EXPECT_EQ(match.GetRecord().GetChildCount(), 1u);
    EXPECT_EQ(match.GetLastErrorCode(), int32_t(0x80070002));
    EXPECT_TRUE(e.HasErrorCode(KE_FILE_OPEN, &match));
    EXPECT_EQ(match.GetDescription(), L"Failed to open file.\n");
    EXPECT_FALSE(e.HasErrorCode(42));
    EXPECT_FALSE(CKException::FromWin32(0, L"f", 1, L"F").HasFacility(7));
}

TEST(CKException, FormatSystemMessage)
{
    std::wstring text = FormatSystemMessage(2);
    EXPECT_FALSE(text.empty());
    // Windows ends its message texts with a line break, so this holds only if trailing white space
    // is cut.
    EXPECT_FALSE(iswspace(text.back()));
    EXPECT_EQ(FormatSystemMessage(0x7ABCDEF), L"Unable to format error message from error number 128699887");
}

TEST(CKException, ComErrors)
{
    CKException inner(L"deep", 2012, L"x.cpp", 9, L"X");
    inner.AddInfo(L"File", L"a&b");
    std::wstring xml = inner.GetRecord().GetXml();
    // This special code marks the text as the XML of a whole record. It is parsed back instead of
    // being wrapped in a new entry, so the original code 2012 survives. The ampersand in the
    // information checks that escaping works in both directions.
    CKException embedded(CKException::EmbeddedRecordHResult, xml, L"", L"");
    EXPECT_EQ(embedded.GetRecord().GetChildCount(), 1u);
    EXPECT_EQ(embedded.GetFullDescription(), inner.GetFullDescription());
    EXPECT_EQ(embedded.GetLastErrorCode(), 2012);

    CKException plain(int32_t(0x80004005), L"", L"standard", L"help.chm");
    EXPECT_EQ(plain.GetDescription(0), L"standard\n"); // a "sourcefile" child is not shown
    EXPECT_EQ(plain.GetRecord().GetAllChildren()[0]->GetChildren(L"sourcefile")[0]->GetValue(), L"help.chm");
    // With no text supplied at all, the description falls back to the system message for the code.
    CKException system(int32_t(0x80070005), L"", L"", L"");
    EXPECT_EQ(system.GetDescription(0), FormatSystemMessage(int32_t(0x80070005)) + L"\n");
}

TEST(MethodGuard, ConvertsEveryKindOfException)
{
    struct Case
    {
        CKException e;
        int code;
        std::wstring text;
    } cases[] = {
        {CatchValue(std::runtime_error("boom")), 1002, L"std exception caught: boom\n"},
        {CatchValue("narrow"), 1003, L"char* exception caught: narrow\n"},
        {CatchValue(L"wide"), 1004, L"wchar_t* exception caught: wide\n"},
        {CatchValue(42), 1001, L"Unhandled exception caught (Possibly caused by access violation)\n"},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(c.e.HasErrorCode(c.code)) << c.code;
        EXPECT_EQ(c.e.GetDescription(), c.text);
        // For these types the guard creates the real entry itself and adds no separate stack
        // entry.
        EXPECT_EQ(c.e.GetRecord().GetChildCount(), 1u);
    }
    CKException com = CatchValue(_com_error(E_ACCESSDENIED));
    EXPECT_TRUE(com.HasErrorCode(int32_t(E_ACCESSDENIED)));
    // A COM error gives two entries, the error and a stack entry. This must stop the test on
    // failure, since index 1 is read next.
    ASSERT_EQ(com.GetRecord().GetChildCount(), 2u);
    auto stack = com.GetRecord().GetAllChildren()[1];
    EXPECT_EQ(stack->GetChildren(L"errorcode")[0]->GetValue(), std::to_wstring(KE_STACKTRACE));
    EXPECT_EQ(stack->GetChildren(L"description")[0]->GetValue(), L"");
}

TEST(MethodGuard, CopyKeepsWholeRecord)
{
    CKException e = Catch(Outer);
    CKException copy(e);
    EXPECT_EQ(copy.GetRecord().GetXml(), e.GetRecord().GetXml());
    // Resetting the copy must not touch the source, so the two may not share nodes. The root
    // element stays in place and keeps its name.
    copy.Reset();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.GetRecord().GetName(), L"error");
    EXPECT_FALSE(e.IsEmpty());
}

namespace
{
// Replaces the message display with two strings that hold the values of the latest call, so no
// window blocks the test run.
struct RecordingHandler : CKUIErrorHandler
{
    std::wstring caption, text;
    void ShowMessage(HWND, const std::wstring& c, const std::wstring& t) override
    {
        caption = c;
        text = t;
    }
};
} // namespace

TEST(CKUIErrorHandler, ShowsMessageWithWin32Detail)
{
    CKException e = CKException::FromWin32(5, L"f", 1, L"F");
    e.AddEntry(L"Failed to open file.", KE_FILE_OPEN, L"f", 2, L"F");
    RecordingHandler h;
    CKUIErrorHandler::SetDefaultErrorText(L"");
    CKUIErrorHandler::SetMessageCaption(L"Cap");
    h.HandleError(L"", e, nullptr);
    EXPECT_EQ(h.caption, L"Cap");
    // The main text is empty here because neither an own text nor a default is set. The Win32
    // message found deeper in the record follows after a blank line.
    EXPECT_EQ(h.text, L"\n\n" + FormatSystemMessage(5) + L"\n");
    CKUIErrorHandler::SetDefaultErrorText(L"Something failed.");
    CKException noWin32(L"x", KE_FILE_OPEN, L"f", 1, L"F");
    h.HandleError(L"", noWin32, nullptr);
    // Without a Win32 code in the record no detail is added, and the default text stands in for
    // the empty own text. A text passed by the caller wins over the default, as the next call
    // shows.
    EXPECT_EQ(h.text, L"Something failed.");
    h.HandleError(L"Own", noWin32, nullptr);
    EXPECT_EQ(h.text, L"Own");
    CKUIErrorHandler::SetDefaultErrorText(L"");
    CKUIErrorHandler::SetMessageCaption(L"");
}
