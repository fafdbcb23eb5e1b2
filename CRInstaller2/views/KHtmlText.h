#pragma once
#include <string>
#include <vector>

// An HTML document as readable text, for a text control where no browser can show it: headings,
// paragraphs and list items are kept, tags, comments, scripts and styles dropped, entities decoded
// and white space collapsed.
namespace KHtmlText
{
struct Block
{
    enum Kind
    {
        Heading,
        Paragraph,
        ListItem
    };
    Kind kind = Paragraph;
    int level = 0; // 1 to 6 for headings
    std::wstring text;

    bool operator==(const Block& other) const
    {
        return kind == other.kind && level == other.level && text == other.text;
    }
};

std::vector<Block> ToBlocks(const std::wstring& html);
// Blocks separated by an empty line; list items start with a bullet.
std::wstring ToText(const std::vector<Block>& blocks);
// The file's bytes as text: UTF-16 or UTF-8 by their byte-order mark, UTF-8 when the bytes are valid
// UTF-8, the ANSI code page otherwise.
std::wstring DecodeBytes(const std::string& bytes);
// "&amp;" and the other entities of a text.
std::wstring DecodeEntities(const std::wstring& text);
} // namespace KHtmlText
