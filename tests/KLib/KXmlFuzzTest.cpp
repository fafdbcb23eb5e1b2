// Bounded, deterministic fuzzing of the XML reader, writer and path queries: random and mutated
// inputs must neither crash nor hang, and a clean tree must survive writing and reading again.
#include "KTestErrors.h"
#include "KTestSupport.h"
#include "KXmlNode.h"
#include "KXmlPath.h"
#include "KXmlReader.h"
#include <iostream>
#include <random>
#include <windows.h>

namespace
{
// Whole markup fragments instead of single characters, so that random text often gets into
// comments, CDATA, entities and attributes, both complete and cut off.
const wchar_t* const kTokens[] = {L"<",     L">",    L"/",           L"</",  L"/>",        L"a",   L"b",
                                  L"cd",    L"=",    L"\"",          L"'",   L" ",         L"\t",  L"\r\n",
                                  L"<!--",  L"-->",  L"<?",          L"?>",  L"<![CDATA[", L"]]>", L"&",
                                  L"&amp;", L"&lt;", L"&quot;",      L"x",   L"\xE9",      L"[",   L"]",
                                  L"<a>",   L"</a>", L"<b x=\"1\">", L"</b>"};
// Mixes path syntax with the short names from the XML tokens, so that some queries can match
// nodes.
const wchar_t* const kPathTokens[] = {L"a", L"b",  L"cd", L"/", L"[", L"]",
                                      L"=", L"\"", L"x",  L"1", L" ", L"language"};

std::wstring Random(std::mt19937& rng, const wchar_t* const* tokens, size_t count, size_t maxTokens)
{
    std::wstring s;
    // Gives 0 to maxTokens tokens, so empty input is covered too. The raw generator output is used
    // because its sequence is fixed by the C++ standard, while that of the library distributions
    // is not.
    size_t n = rng() % (maxTokens + 1);
    for (size_t i = 0; i < n; ++i)
        s += tokens[rng() % count];
    return s;
}

std::wstring Mutate(std::mt19937& rng, std::wstring s)
{
    int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e)
    {
        // The position may equal the length, which allows insertion at the end. Erasing there
        // removes nothing, and the overwrite case below checks for it.
        size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 4)
        {
        case 0:
            s.insert(at, kTokens[rng() % std::size(kTokens)]);
            break;
        case 1:
            if (!s.empty())
                s.erase(at, 1 + rng() % 8);
            break;
        case 2:
            if (at < s.size())
                s[at] = wchar_t(rng() % 128);
            break;
        default:
            if (!s.empty()) // duplicate a slice
            {
                // The slice has 1 to 16 characters and is cut at the end of the text; substr makes
                // a copy, so inserting into the same string is fine.
                size_t from = rng() % s.size();
                s.insert(at, s.substr(from, 1 + rng() % 16));
            }
        }
    }
    return s;
}

// Stricter than the reader on purpose: a name must start with a letter or underscore, so something
// like c> that the reader lets through is rejected.
bool IsName(const std::wstring& n)
{
    if (n.empty() || !(iswalpha(n[0]) || n[0] == L'_'))
        return false;
    for (wchar_t c : n)
        if (!(iswalnum(c) || c == L'_' || c == L'-' || c == L'.' || c == L':'))
            return false;
    return true;
}

// Names the writer can reproduce; the forgiving reader also accepts names that it cannot.
bool IsClean(const XmlNode& n)
{
    // Comments and CDATA have fixed names starting with #, which IsName would reject, so they pass
    // without a check.
    if (n.GetKind() != XmlNodeKind::Element)
        return true;
    if (!IsName(n.GetName()))
        return false;
    for (const auto& a : n.GetAttributes())
        if (!IsName(a->GetName()))
            return false;
    for (XmlNode* c : n.GetAllChildren())
        if (!IsClean(*c))
            return false;
    return true;
}

// Checks that the queries agree with each other: the returned count equals the number of nodes
// collected, and the single query gives the first of them, or null when there are none. Many of
// the random paths are malformed and must still be handled without an exception.
void CheckPaths(const XmlNode& root, std::mt19937& rng)
{
    for (int i = 0; i < 4; ++i)
    {
        std::wstring text = Random(rng, kPathTokens, std::size(kPathTokens), 10);
        XmlPath path(text);
        std::vector<XmlNode*> all;
        size_t n = SelectNodes(&root, path, all);
        ASSERT_EQ(n, all.size()) << text;
        XmlNode* first = SelectNode(&root, path);
        ASSERT_EQ(first, n ? all.front() : nullptr) << text;
    }
}

// One input through reader, writer and queries; counts the round trips it checked.
void Exercise(const std::wstring& input, std::mt19937& rng, int& roundTrips)
{
    for (bool trim : {false, true})
    {
        XmlParseSettings settings = trim ? XmlParseSettings::Trimmed() : XmlParseSettings::Untrimmed();
        XmlNode root;
        auto end = root.Load(input, settings);
        // On success the end position may not lie beyond the input; on failure the same limit
        // holds for the error position, if an error was recorded.
        if (end)
            ASSERT_LE(*end, input.size());
        else
            ASSERT_FALSE(settings.errorOccurred && settings.errorPosition > input.size());
        // Done before the filter below, so partial trees from failed loads are written and queried
        // as well.
        std::wstring once = root.GetXml();
        CheckPaths(root, rng);
        // Only trimmed loads can be compared: the writer puts line breaks and tabs around text,
        // and an untrimmed reading would take them into the value.
        if (!end || !trim || !IsClean(root))
            continue;
        XmlNode again;
        XmlParseSettings reread = XmlParseSettings::Trimmed();
        ASSERT_TRUE(again.Load(once, reread).has_value()) << once;
        // The second writing is compared with the first, not with the input, whose spacing and
        // quoting are not kept.
        ASSERT_EQ(again.GetXml(), once) << "input: " << input;
        ++roundTrips;
    }
}

std::vector<std::pair<std::wstring, std::wstring>> Corpus()
{
    std::vector<std::pair<std::wstring, std::wstring>> out;
    std::wstring dir = KTEST_FIXTURE("xml-corpus");
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((dir + L"\\*.xml").c_str(), &data);
    // A missing directory gives an empty list; both callers assert on the size, so they do not
    // pass without any input.
    if (h == INVALID_HANDLE_VALUE)
        return out;
    do
    {
        std::string bytes = ktest::ReadBytes(dir + L"\\" + data.cFileName);
        // Widens byte by byte without decoding, which is right only for characters below 128.
        std::wstring text(bytes.begin(), bytes.end()); // the corpus is plain ASCII
        out.emplace_back(data.cFileName, text);
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return out;
}
} // namespace

TEST(KXmlFuzz, CorpusCases)
{
    auto corpus = Corpus();
    ASSERT_GE(corpus.size(), 8u);
    // A fixed seed keeps the generated paths the same from run to run.
    std::mt19937 rng(7);
    int roundTrips = 0;
    for (const auto& [name, text] : corpus)
    {
        SCOPED_TRACE(testing::Message() << name);
        Exercise(text, rng, roundTrips);
    }
    EXPECT_GE(roundTrips, 3);
}

TEST(KXmlFuzz, RandomAndMutatedInputs)
{
    auto corpus = Corpus();
    ASSERT_FALSE(corpus.empty());
    std::mt19937 rng(20240611);
    int roundTrips = 0;
    // A fatal assertion inside Exercise only leaves that function, so the loop has to ask for the
    // failure itself, or it would go on through the remaining iterations.
    for (int i = 0; i < 40000 && !HasFatalFailure(); ++i)
    {
        // Odd iterations use pure token soup, even ones a damaged corpus file, which stays closer
        // to real XML and gets deeper into the reader.
        std::wstring input = (i % 2) ? Random(rng, kTokens, std::size(kTokens), 40)
                                     : Mutate(rng, corpus[rng() % corpus.size()].second);
        SCOPED_TRACE(testing::Message() << "iteration " << i);
        Exercise(input, rng, roundTrips);
    }
    EXPECT_GE(roundTrips, 1000); // the stability check really ran
    std::cout << "round trips checked: " << roundTrips << std::endl;
}

TEST(KXmlFuzz, DeepNestingIsRefusedNotOverflowed)
{
    // Builds properly closed nesting: nested(2) gives <a><a></a></a>. The depth is therefore the
    // only thing the reader can object to.
    auto nested = [](int levels) {
        std::wstring s;
        for (int i = 0; i < levels; ++i)
            s += L"<a>";
        for (int i = 0; i < levels; ++i)
            s += L"</a>";
        return s;
    };
    XmlParseSettings s;
    XmlNode root;
    EXPECT_FALSE(root.Load(nested(100000), s).has_value());
    EXPECT_EQ(s.errorCode, 5);

    XmlParseSettings ok;
    // The largest depth that is still accepted; the returned position must equal the text length,
    // so nothing was left unread.
    std::wstring deepest = nested(CKXmlReader::MaxDepth + 1); // the root and MaxDepth levels below it
    EXPECT_EQ(root.Load(deepest, ok), deepest.size());
    EXPECT_FALSE(ok.errorOccurred);
    XmlNode again;
    XmlParseSettings t;
    EXPECT_TRUE(again.Load(root.GetXml(), t).has_value()); // what was read can be written and read again
}
