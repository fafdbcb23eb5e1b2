/*
 * Checks the three steps from a document's bytes to plain text: decoding, splitting the HTML into
 * blocks, and joining the blocks with line breaks. Each step is tested alone on literal input, so
 * a failure points at one of them.
 */
#include "KHtmlText.h"
#include <gtest/gtest.h>

using Block = KHtmlText::Block;

namespace
{
struct Case
{
    const wchar_t* html;
    std::vector<Block> blocks;
};
} // namespace

TEST(HtmlText, BlocksKeepHeadingsParagraphsAndListItems)
{
    // The number in a block is the heading's level and is 0 for the other kinds. The cases cover
    // what is dropped (head, style, script, comments, blank blocks) and what must survive as text:
    // a lone "<" or "&" and the unknown "&bogus;". The ">" inside a quoted attribute must not end
    // its tag, and an unclosed script takes the rest of the input with it.
    const Case cases[] = {
        {L"<h1>Licence</h1><p>Use it.</p>",
         {{Block::Heading, 1, L"Licence"}, {Block::Paragraph, 0, L"Use it."}}},
        {L"<html><head><title>T</title><style>p{}</style></head><body><p>Text</p></body></html>",
         {{Block::Paragraph, 0, L"Text"}}},
        {L"<p>a <b>bold</b>\n   word</p>", {{Block::Paragraph, 0, L"a bold word"}}},
        {L"<ul><li>one</li><li>two</li></ul>", {{Block::ListItem, 0, L"one"}, {Block::ListItem, 0, L"two"}}},
        {L"<script>alert('<p>x</p>')</script><p>kept</p>", {{Block::Paragraph, 0, L"kept"}}},
        {L"<!-- <p>gone</p> --><P CLASS='x>y'>Up</P>", {{Block::Paragraph, 0, L"Up"}}},
        {L"<p>Fish &amp; chips &lt;3 &#169; &#x41;&nbsp;B &bogus; &</p>",
         {{Block::Paragraph, 0, L"Fish & chips <3 \x00A9 A B &bogus; &"}}},
        {L"<p>line<br>next</p>", {{Block::Paragraph, 0, L"line\nnext"}}},
        {L"loose text<h2>Then</h2>tail",
         {{Block::Paragraph, 0, L"loose text"},
          {Block::Heading, 2, L"Then"},
          {Block::Paragraph, 0, L"tail"}}},
        {L"<p>   </p><div></div>", {}},
        {L"a < b and c", {{Block::Paragraph, 0, L"a < b and c"}}},
        {L"<p>unterminated <script>x", {{Block::Paragraph, 0, L"unterminated"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KHtmlText::ToBlocks(c.html), c.blocks) << testing::PrintToString(std::wstring(c.html));
}

TEST(HtmlText, TextSeparatesBlocksAndMarksListItems)
{
    const std::vector<Block> blocks = {{Block::Heading, 1, L"Title"},
                                       {Block::Paragraph, 0, L"one\ntwo"},
                                       {Block::ListItem, 0, L"a"},
                                       {Block::ListItem, 0, L"b"}};
    // Blocks are separated by an empty line, but neighbouring list items by a single break. The
    // "\n" inside a paragraph becomes "\r\n", and nothing follows the last block.
    EXPECT_EQ(KHtmlText::ToText(blocks), L"Title\r\n\r\none\r\ntwo\r\n\r\n\x2022 a\r\n\x2022 b");
}

TEST(HtmlText, BytesAreDecodedByMarkOrAsUtf8)
{
    // The literal is split because a hex escape takes in all hex digits that follow: written
    // together, the "a" would become part of \xBF.
    EXPECT_EQ(KHtmlText::DecodeBytes("\xEF\xBB\xBF"
                                     "a\xC3\xA4"),
              L"a\x00E4");
    // Without a mark the bytes are read as UTF-8: D8 gives 0x18 and A7 gives 0x27, and 0x18 * 64 +
    // 0x27 is 0x627.
    EXPECT_EQ(KHtmlText::DecodeBytes("\xD8\xA7"), L"\x0627");
    // The length is given because the text contains a zero byte, where a plain literal would stop.
    // After the mark FF FE the low byte comes first: 41 00 is "A" and 27 06 is 0x0627.
    EXPECT_EQ(KHtmlText::DecodeBytes(std::string("\xFF\xFE"
                                                 "A\0\x27\x06",
                                                 6)),
              L"A\x0627");
    // Not UTF-8: the ANSI code page.
    EXPECT_EQ(KHtmlText::DecodeBytes("caf\xE9").size(), 4u);
    EXPECT_EQ(KHtmlText::DecodeBytes(""), L"");
}
