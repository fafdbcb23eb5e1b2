/*
 * Feeds command-line tails to the parser and compares the run kind, the options and the rejected
 * argument with a table. The table fixes how tokens are split, how a language value is read, and
 * which switches take the next token or end the parsing. The later tests cover the separate search
 * for the log file, an address that is missing, the splitting itself and the usage text. The
 * search and the parser must agree on which token is a switch and which is a value.
 */
#include "KCommandLine.h"
#include "KException.h"
#include "KFormat.h"
#include <gtest/gtest.h>

namespace
{
// The defaults describe an empty command line, so a case names only what its tail changes and
// still has the other fields checked.
struct Expected
{
    StartupRun run = StartupRun::Interactive;
    InstallMode mode = InstallMode::Unspecified;
    bool quiet = false;
    std::wstring url;
    uint32_t language = 0;
    std::wstring code;
    bool usage = false;
    std::wstring validateOption;
    bool noRestart = false;
    std::wstring log;
    std::wstring invalid;
};

struct Case
{
    const wchar_t* tail;
    Expected expected;
};

// Starts from the defaults and lets the caller change them, which keeps a table row to one
// expression.
Expected With(std::function<void(Expected&)> change)
{
    Expected e;
    change(e);
    return e;
}
} // namespace

TEST(KCommandLine, Grammar)
{
    // In the rows for "/lang", 0x0407 is 4 * 256 + 7 = 1031. At most eight hexadecimal digits
    // count, so 0x123456789 gives 0x12345678, and -5 wraps to 4294967291. A value that yields the
    // number 0 is kept as a code, as "0" shows, but a bare "0x" sets neither the number nor the
    // code.
    const Case cases[] = {
        {L"", {}},
        {L"     ", {}},
        {L"/uninstall", With([](Expected& e) { e.mode = InstallMode::Uninstall; })},
        {L"/UnInstall /Q", With([](Expected& e) { e.mode = InstallMode::Uninstall, e.quiet = true; })},
        {L"  /q   ", With([](Expected& e) { e.quiet = true; })},
        // Only U+0020 separates: a tab is part of the token.
        {L"/q\t/uninstall", With([](Expected& e) { e.usage = true, e.invalid = L"/q\t/uninstall"; })},
        {L"\"/q\"", With([](Expected& e) { e.usage = true, e.invalid = L"\"/q\""; })},
        {L"/lang 0x0407", With([](Expected& e) { e.language = 1031; })},
        {L"/LANG 0x0C0A", With([](Expected& e) { e.language = 0x0C0A; })},
        {L"/lang 0x0c0a", With([](Expected& e) { e.language = 0x0C0A; })},
        {L"/lang 0x0407zz", With([](Expected& e) { e.language = 1031; })},
        {L"/lang 0x123456789", With([](Expected& e) { e.language = 0x12345678; })},
        {L"/lang 10x5", With([](Expected& e) { e.language = 0x10; })}, // contains "0x": hexadecimal
        {L"/lang 0x", {}},
        {L"/lang 0X0407", With([](Expected& e) { e.code = L"0X0407"; })}, // upper-case X is no prefix
        {L"/lang 1036", With([](Expected& e) { e.language = 1036; })},
        {L"/lang +1036abc", With([](Expected& e) { e.language = 1036; })},
        {L"/lang -5", With([](Expected& e) { e.language = uint32_t(-5); })},
        {L"/lang de", With([](Expected& e) { e.code = L"de"; })},
        {L"/lang xx-unknown", With([](Expected& e) { e.code = L"xx-unknown"; })},
        {L"/lang 0", With([](Expected& e) { e.code = L"0"; })},
        {L"/lang", {}},
        {L"/lang de /lang 1036", With([](Expected& e) { e.language = 1036; })}, // the last one counts
        {L"/lang /q", With([](Expected& e) { e.code = L"/q"; })},               // a value is any token
        {L"/url http://h/cfg.xml", With([](Expected& e) { e.url = L"http://h/cfg.xml"; })},
        {L"/URL https://h/dir/", With([](Expected& e) { e.url = L"https://h/dir/internetupdate.xml"; })},
        {L"/url h/dir/", With([](Expected& e) {
             // The file name is appended before the address is judged, so the rejected argument
             // shows the completed address, and the override keeps it too.
             e.url = L"h/dir/internetupdate.xml", e.usage = true,
             e.invalid = L"/url h/dir/internetupdate.xml";
         })},
        {L"/bogus /q", With([](Expected& e) { e.quiet = true, e.usage = true, e.invalid = L"/bogus"; })},
        {L"/q /NoRestart", With([](Expected& e) { e.quiet = true, e.noRestart = true; })},
        {L"/q /log C:\\logs\\run.log",
         With([](Expected& e) { e.quiet = true, e.log = L"C:\\logs\\run.log"; })},
        // Deployment tools quote a path with blanks; runs of blanks inside it become one.
        {L"/log \"C:\\my  logs\\run.log\" /q",
         With([](Expected& e) { e.log = L"C:\\my logs\\run.log", e.quiet = true; })},
        {L"/log \"x\"", With([](Expected& e) { e.log = L"x"; })},
        {L"/q /log", With([](Expected& e) { e.quiet = true, e.usage = true, e.invalid = L"/log"; })},
        {L"/log \"C:\\open /q", With([](Expected& e) { e.usage = true, e.invalid = L"/log"; })},
        {L"/x /y", With([](Expected& e) { e.usage = true, e.invalid = L"/x"; })},
        {L"/validate", With([](Expected& e) { e.run = StartupRun::Validate; })},
        {L"/VALIDATE /S /uninstall",
         With([](Expected& e) { e.run = StartupRun::Validate, e.validateOption = L"/S"; })},
        {L"/q /validate /uninstall", With([](Expected& e) {
             // "/validate" takes the next token as its option and ends the parsing: "/q" before it
             // counts, while "/uninstall" is only text here and the mode stays Unspecified.
             e.run = StartupRun::Validate, e.quiet = true, e.validateOption = L"/uninstall";
         })},
        {L"/clear /bogus", With([](Expected& e) { e.run = StartupRun::Clear; })},
        {L"/bogus /Clear /q",
         With([](Expected& e) { e.run = StartupRun::Clear, e.usage = true, e.invalid = L"/bogus"; })},
    };
    for (const Case& c : cases)
    {
        // Fresh options for each row, since the parser writes only what it meets and would leave
        // values of the row before.
        StartupOptions options;
        CKCommandLine::Result r = CKCommandLine::Parse(c.tail, options);
        const Expected& e = c.expected;
        // Copying character by character is enough because the tails are plain ASCII.
        SCOPED_TRACE(testing::Message() << "tail: " << std::string(c.tail, c.tail + wcslen(c.tail)));
        EXPECT_EQ(int(r.run), int(e.run));
        EXPECT_EQ(r.validateOption, e.validateOption);
        EXPECT_EQ(options.installMode, e.mode);
        EXPECT_EQ(options.quiet, e.quiet);
        EXPECT_EQ(options.urlOverride, e.url);
        EXPECT_EQ(options.requestedLanguage, e.language);
        EXPECT_EQ(options.requestedLanguageCode, e.code);
        EXPECT_EQ(options.showUsage, e.usage);
        EXPECT_EQ(options.noRestart, e.noRestart);
        EXPECT_EQ(options.logFile, e.log);
        EXPECT_EQ(options.invalidArgument, e.invalid);
    }
}

// The search has to skip the values of other switches and stop at "/clear" just as the parser
// does, or the log would go to a file that the parsed options do not name.
TEST(KCommandLine, LogFileIsFoundBeforeParsing)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"/q /log a.log", L"a.log"},
        {L"/log \"C:\\x y\\a.log\" /q", L"C:\\x y\\a.log"},
        {L"/lang /log /q", L""},     // "/log" is the language value
        {L"/url /log", L""},         // and here the address
        {L"/clear /log a.log", L""}, // nothing after "/clear" is parsed
        {L"/log a.log /log b.log", L"b.log"},
        {L"/q", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CKCommandLine::FindLogFile(c.first), c.second) << KWideToUtf8(c.first);
}

// A missing address raises an exception, unlike a missing "/log" value, which only asks for the
// usage text. Trailing blanks do not make a value.
TEST(KCommandLine, UrlWithoutValueRaisesAndKeepsWhatCameBefore)
{
    for (const wchar_t* tail : {L"/q /url", L"/q /url    "})
    {
        StartupOptions options;
        EXPECT_THROW(CKCommandLine::Parse(tail, options), CKException);
        // The options are filled while the tail is read, so "/q" has taken effect by the time of
        // the exception.
        EXPECT_TRUE(options.quiet);
        EXPECT_TRUE(options.urlOverride.empty());
    }
}

TEST(KCommandLine, Tokenize)
{
    // Quotes have no meaning at this level: "d e" falls into two tokens that keep their quote
    // marks. A quoted log path therefore has to be joined again by the parser, which is why a run
    // of blanks inside it shrinks to one.
    EXPECT_EQ(CKCommandLine::Tokenize(L"  a  b\tc \"d e\" "),
              (std::vector<std::wstring>{L"a", L"b\tc", L"\"d", L"e\""}));
    // An empty tail gives no token, not one empty token.
    EXPECT_TRUE(CKCommandLine::Tokenize(L"").empty());
}

// Compares the whole text, tabs and line ends included, so a change to the wording must be made
// here as well.
TEST(KCommandLine, UsageText)
{
    EXPECT_EQ(
        std::wstring(CKCommandLine::UsageText),
        L"Usage:\n\n/uninstall\t\t\tUninstalls selected software\n/lang <lcid>\t\tSelects the specified "
        L"language\n/validate [/s]\t\tChecks the XML file\n/url <URL>\t\tOverrides the update server "
        L"setting\n/clear\t\t\tRemoves settings and temporary files\n/q\t\t\tUnattended installation\n");
}
