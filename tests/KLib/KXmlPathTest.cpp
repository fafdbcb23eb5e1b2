/*
 * Checks path lookups over small XML trees held in memory. SelectNode returns one node or null,
 * while SelectNodes fills the caller's vector and returns how many nodes it found. A path is
 * either text with quoted predicates or an XmlPath built step by step. The results point into the
 * tree they were found in, so each test keeps its root alive while it uses them.
 */
#include "KXmlPath.h"
#include <gtest/gtest.h>

namespace
{
struct Doc
{
    XmlNode root;
    Doc(const wchar_t* text)
    {
        XmlParseSettings s;
        root.Load(text, s);
    }
};
// The attribute is "lang" twice and "Lang" once. Values compare without case but names do not, so
// [lang="de"] finds n=1 and n=3 and skips n=2.
const wchar_t* kDoc = L"<cfg><languages><language lang='DE' n='1'/><language Lang='de' n='2'/>"
                      L"<language lang='de' n='3'/></languages>"
                      L"<forms><form id='a'/></forms><forms><form id='b'><controls><control id='c'/></controls></form></forms>"
                      L"</cfg>";

// "?" means a node without "n" and "none" means no node, so a failed check tells the two apart.
std::wstring N(XmlNode* n) { return n ? n->GetAttributeValue(L"n").value_or(L"?") : L"none"; }
} // namespace

TEST(XmlPath, PredicatesCompareValuesWithoutCase)
{
    Doc d(kDoc);
    EXPECT_EQ(N(SelectNode(&d.root, L"languages/language[lang=\"de\"]")), L"1");
    std::vector<XmlNode*> list;
    // Leading, doubled and trailing slashes add no step.
    EXPECT_EQ(SelectNodes(&d.root, L"/languages//language[lang=\"de\"]/", list), 2u);
    EXPECT_EQ(N(list[1]), L"3");
    // Both predicates must hold. The list still has two nodes from the call before, and the result
    // counts this call alone.
    EXPECT_EQ(SelectNodes(&d.root, L"languages/language[lang=\"de\"][n=\"3\"]", list), 1u);
}

TEST(XmlPath, Table)
{
    Doc d(kDoc);
    struct Case
    {
        const wchar_t* path;
        size_t count;
    } cases[] = {
        {L"languages/language", 3},
        {L"languages/Language", 0},
        {L"languages/language[lang=\"\"]", 3},     // empty value: predicate not read
        {L"languages/language[lang=\"\"]/x", 0},   // the rest of the path matches nothing
        {L"languages/language[lang]", 3},          // unreadable predicate: the name stays
        {L"languages/language[lang]/x", 0},
        {L"[lang=\"de\"]", 0},
        {L"languages/language[lang=\"de\"", 0},    // no closing bracket: all name
        {L"languages/language[lang= \"de\"]", 2},  // text before the quote is ignored
        {L"languages/language[ lang=\"de\"]", 0},  // the attribute name is taken exactly
        {L"forms/form[id=\"b\"]", 0},              // no backtracking to the second forms
        {L"nothing/here", 0},
    };
    for (const Case& c : cases)
    {
        std::vector<XmlNode*> list;
        EXPECT_EQ(SelectNodes(&d.root, c.path, list), c.count) << c.path;
        EXPECT_EQ(list.size(), c.count) << c.path;
        // SelectNode must find a node exactly when SelectNodes counts at least one.
        EXPECT_EQ(SelectNode(&d.root, c.path) != nullptr, c.count > 0) << c.path;
    }
}

TEST(XmlPath, EmptyPathYieldsStart)
{
    Doc d(kDoc);
    EXPECT_EQ(SelectNode(&d.root, L""), &d.root);
    // The old entries show that the list is replaced, not appended to.
    std::vector<XmlNode*> list{nullptr, nullptr};
    EXPECT_EQ(SelectNodes(&d.root, L"//", list), 1u);
    EXPECT_EQ(list[0], &d.root);
    EXPECT_EQ(SelectNode(nullptr, L"a"), nullptr);
}

TEST(XmlPath, ValuesAddedAsPartsMatchThemselvesWhateverTheyHold)
{
    XmlParseSettings settings;
    XmlNode root;
    ASSERT_TRUE(root.Load(L"<r><forms><form id='a/b[c]=\"d\"'><x n='1'/></form><form id='A'><x n='2'/></form>"
                          L"</forms></r>",
                          settings));
    struct Case
    {
        std::wstring id;
        const wchar_t* n; // the x found under the form, or null
    } cases[] = {{L"a/b[c]=\"d\"", L"1"}, {L"a", L"2"}, {L"a/b", nullptr}, {L"", L"1"}};
    for (const Case& c : cases)
    {
        // Slashes, brackets and quotes in the id are plain characters here, not path syntax. The
        // whole value is compared, without case: "a" finds "A", but "a/b" finds nothing. An empty
        // value sets no condition, so the first form answers.
        XmlNode* x = SelectNode(&root, XmlPath(L"forms").Child(L"form").Where(L"id", c.id).Child(L"x"));
        const std::wstring n = x ? x->GetAttributeValue(L"n").value_or(L"?") : L"none";
        EXPECT_EQ(n, c.n ? c.n : L"none") << c.id;
    }
    EXPECT_EQ(SelectNode(&root, XmlPath().Where(L"id", L"A")), nullptr); // a predicate without a name
}
