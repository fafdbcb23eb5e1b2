/*
 * Checks the XML reader, the writer and the node tree on short literal texts. Load fills a node
 * and returns the position after the element, or nothing on failure, while the settings object
 * passed in carries the options and receives the error. GetXml turns a tree back into text, and
 * the tree tests cover copying, parent links, removal and clearing.
 */
#include "KXmlNode.h"
#include <gtest/gtest.h>


TEST(XmlReader, TextKeepsFirstNonBlankRun)
{
    XmlParseSettings s;
    XmlNode a;
    ASSERT_TRUE(a.Load(L"<a><b>x</b>y</a>", s));
    EXPECT_EQ(a.GetName(), L"a");
    EXPECT_EQ(a.GetValue(), L"y");
    ASSERT_EQ(a.GetChildren(L"b").size(), 1u);
    EXPECT_EQ(a.GetChildren(L"b")[0]->GetValue(), L"x");

    XmlNode c;
    ASSERT_TRUE(c.Load(L"<a>y<b/>z</a>", s));
    EXPECT_EQ(c.GetValue(), L"y");

    XmlNode d;
    // The blank run before <b/> is skipped, but the run that is kept retains its own leading
    // blanks.
    ASSERT_TRUE(d.Load(L"<a>  <b/>  z</a>", s));
    EXPECT_EQ(d.GetValue(), L"  z");
}

TEST(XmlReader, ReturnsPositionAfterElementAndSkipsProlog)
{
    XmlParseSettings s;
    XmlNode n;
    // Covers the three loose attribute forms the reader accepts: single quotes, no quotes, and a
    // name without a value, which reads as empty.
    std::wstring text = L"<?xml version=\"1.0\"?>\r\n<!-- c --><root a='1' b=2 c ><x/></root>tail";
    auto pos = n.Load(text, s);
    ASSERT_TRUE(pos);
    EXPECT_EQ(text.substr(*pos), L"tail");
    EXPECT_EQ(n.GetName(), L"root");
    ASSERT_EQ(n.GetAttributes().size(), 3u);
    EXPECT_EQ(*n.GetAttributeValue(L"a"), L"1");
    EXPECT_EQ(*n.GetAttributeValue(L"b"), L"2");
    EXPECT_EQ(*n.GetAttributeValue(L"c"), L"");
    // Attribute names are case-sensitive.
    EXPECT_FALSE(n.GetAttributeValue(L"A"));
    EXPECT_EQ(n.GetAllChildren().size(), 1u); // the prolog comment is not a child
    EXPECT_FALSE(s.errorOccurred);
}

TEST(XmlReader, CommentsAndCDataBecomeChildren)
{
    XmlParseSettings s;
    XmlNode n;
    // The lower-case cdata marker is accepted as well. Entities inside a comment stay undecoded,
    // and all three children keep their document order.
    ASSERT_TRUE(n.Load(L"<a><!-- x &amp; --><b/><![cdata[<raw>]]></a>", s));
    auto all = n.GetAllChildren();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->GetName(), L"#COMMENT");
    EXPECT_EQ(all[0]->GetKind(), XmlNodeKind::Comment);
    EXPECT_EQ(all[0]->GetValue(), L" x &amp; ");
    EXPECT_EQ(all[1]->GetName(), L"b");
    EXPECT_EQ(all[2]->GetName(), L"#CDATA");
    EXPECT_EQ(all[2]->GetValue(), L"<raw>");
}

TEST(XmlReader, Errors)
{
    struct Case
    {
        const wchar_t* text;
        int code;
        const wchar_t* message;
    } cases[] = {
        {L"<a/b>", 1, L"Element must be closed."},
        {L"<a><b>x</b", 2, L"it must be closed with </b>"},
        {L"<a c>", 4, L"<a> attribute has error "}, // the name runs to a space or '=' only
        {L"<a></b>", 3, L"'<a> ... </b>' is not wel-formed."},
        {L"<a x", 4, L"<a> attribute has error "},
    };
    // Settings are created anew for each case because a recorded error is not replaced by a later
    // one.
    for (const Case& c : cases)
    {
        XmlParseSettings s;
        XmlNode n;
        EXPECT_FALSE(n.Load(c.text, s)) << c.text;
        EXPECT_TRUE(s.errorOccurred) << c.text;
        EXPECT_EQ(s.errorCode, c.code) << c.text;
        EXPECT_EQ(s.errorMessage, c.message) << c.text;
    }
}

TEST(XmlReader, FirstErrorIsKeptAndPartialTreeStays)
{
    XmlParseSettings s;
    XmlNode n;
    EXPECT_FALSE(n.Load(L"<a><ok/><b></c></a>", s));
    EXPECT_EQ(s.errorCode, 3);
    EXPECT_EQ(n.GetChildren(L"ok").size(), 1u);
    // With fresh settings this text reports code 1, so the 3 below is still the error of the first
    // load.
    EXPECT_FALSE(n.Load(L"<a/b>", s));
    EXPECT_EQ(s.errorCode, 3); // not overwritten
}

TEST(XmlReader, UnterminatedInputKeepsWhatWasRead)
{
    XmlParseSettings s;
    XmlNode n;
    // Ending inside an attribute value counts as the end of the input, not as an error: the
    // position is the text length and <b> is kept. Ending inside a closing tag, as in <a><b>x</b,
    // does report an error.
    std::wstring text = L"<a><b>x</b><c v=\"1";
    auto pos = n.Load(text, s);
    ASSERT_TRUE(pos);
    EXPECT_EQ(*pos, text.size());
    EXPECT_EQ(n.GetChildren(L"b").size(), 1u);
    EXPECT_FALSE(s.errorOccurred);
    XmlNode none;
    EXPECT_FALSE(none.Load(L"no element", s));
}

TEST(XmlReader, EntitiesAndTrim)
{
    XmlParseSettings s;
    XmlNode n;
    // Entity names are matched by case and numeric references are not decoded, so &#65; and &AMP;
    // stay as written.
    ASSERT_TRUE(n.Load(L"<a v='1 &amp; 2' w=\"&#65;&AMP;\">  &lt;t&gt;  </a>", s));
    EXPECT_EQ(*n.GetAttributeValue(L"v"), L"1 & 2");
    EXPECT_EQ(*n.GetAttributeValue(L"w"), L"&#65;&AMP;");
    EXPECT_EQ(n.GetValue(), L"  <t>  ");
    auto t = XmlParseSettings::Trimmed();
    // Loading into a used node replaces its content, so the earlier value and attributes are gone.
    ASSERT_TRUE(n.Load(L"<a v=' x '>  y  </a>", t));
    EXPECT_EQ(*n.GetAttributeValue(L"v"), L"x");
    EXPECT_EQ(n.GetValue(), L"y");
    XmlParseSettings raw;
    raw.decodeEntities = false;
    ASSERT_TRUE(n.Load(L"<a>&amp;</a>", raw));
    EXPECT_EQ(n.GetValue(), L"&amp;");
}

TEST(XmlWriter, ExampleElement)
{
    XmlNode a(L"a", L"t");
    a.AppendAttribute(L"x", L"1");
    a.AppendChild(L"b");
    // Children are written before the element's own text, whatever their order in a source was.
    // Each nesting level adds a tab, and a space follows each attribute, also before the closing
    // bracket.
    EXPECT_EQ(a.GetXml(), L"\r\n<a x=\"1\" >\r\n\t<b/>\r\n\tt\r\n</a>");
}

TEST(XmlWriter, NestedDepthEncodingAndPlain)
{
    XmlNode r(L"r");
    XmlNode* c = r.AppendChild(L"c", L"1 & 2");
    c->AppendChild(L"d")->AppendAttribute(L"q", L"\"<'>");
    // Comment text is written as it is, so the & is not encoded here although it is in the text of
    // <c>.
    r.AppendChild(std::make_unique<XmlNode>(L"#COMMENT", L" & ", XmlNodeKind::Comment));
    EXPECT_EQ(r.GetXml(), L"\r\n<r>\r\n\t<c>\r\n\t\t<d q=\"&quot;&lt;&apos;&gt;\" />\r\n\t\t1 &amp; 2\r\n\t</c>"
                          L"\r\n\t<!-- & -->\r\n</r>");
    XmlWriteSettings plain;
    // Without line breaks no indentation is written either, so no blanks are added to the element
    // text.
    plain.lineBreaks = false;
    plain.encodeEntities = false;
    plain.quote = L'\'';
    EXPECT_EQ(r.GetXml(plain), L"<r><c><d q='\"<'>' />1 & 2</c><!-- & --></r>");
}

TEST(XmlWriter, RoundTripIsStable)
{
    XmlParseSettings s;
    XmlNode n;
    ASSERT_TRUE(n.Load(L"<p a='1 &amp; 2'><q>x</q><r/><!--c--></p>", s));
    std::wstring once = n.GetXml();
    XmlNode again;
    // The written text contains layout around x. Trimming removes it on reading; otherwise the
    // value would grow and the second writing would differ.
    XmlParseSettings t = XmlParseSettings::Trimmed();
    ASSERT_TRUE(again.Load(once, t));
    EXPECT_EQ(again.GetXml(), once);
    EXPECT_EQ(*again.GetAttributeValue(L"a"), L"1 & 2");
}

TEST(XmlNodeTree, CopyRemoveAndClear)
{
    XmlNode src(L"s", L"v");
    src.AppendAttribute(L"k", L"1");
    src.AppendChild(L"c")->AppendChild(L"g", L"deep");
    XmlNode dst(L"old");
    dst.AppendChild(L"gone");
    // The copy replaces name, value, attributes and children alike: neither the old name nor the
    // child gone remains.
    dst.CopyBranch(src);
    EXPECT_EQ(dst.GetXml(), src.GetXml());
    // Copied children must point to their new parent, not to the source node.
    EXPECT_EQ(dst.GetChildren(L"c")[0]->GetParent(), &dst);
    // The source is itself a child of the node that receives the copy, so the child list grows
    // while one of its own entries is being copied.
    XmlNode* branch = dst.AppendChildBranch(*dst.GetChildren(L"c")[0]);
    EXPECT_EQ(branch->GetParent(), &dst);
    EXPECT_EQ(dst.GetChildren(L"c").size(), 2u);
    // copying a node's own descendant over it must not read freed memory
    XmlNode* inner = dst.GetChildren(L"c")[0];
    // The copy discards the children that dst had, and inner is one of them, so inner must not be
    // used after this line.
    dst.CopyBranch(*inner);
    EXPECT_EQ(dst.GetName(), L"c");
    EXPECT_EQ(dst.GetChildren(L"g")[0]->GetValue(), L"deep");
    XmlNode other(L"x");
    // A node that is not a child is refused and left alone, which matters here because other lives
    // on the stack.
    EXPECT_FALSE(dst.RemoveChild(&other));
    EXPECT_TRUE(dst.RemoveChild(dst.GetChildren(L"g")[0]));
    EXPECT_EQ(dst.GetChildCount(), 0u);
    dst.Clear();
    // Clear keeps the name, here the c taken over from inner.
    EXPECT_EQ(dst.GetName(), L"c");
    EXPECT_TRUE(dst.GetAttributes().empty());
}
