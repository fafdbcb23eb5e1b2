#pragma once
#include "KXmlNode.h"

// The forgiving single-pass parser behind XmlNode::Load.
class CKXmlReader
{
public:
    // Deeper trees are refused: each level costs stack, and the text may come from the network.
    static constexpr int MaxDepth = 512;

    CKXmlReader(const std::wstring& text, XmlParseSettings& settings) : m_text(text), m_settings(settings) {}

    // Loads the element at pos into node; enclosing is the element whose child position this is.
    std::optional<size_t> LoadElement(XmlNode& node, size_t pos, XmlNode* enclosing);

private:
    enum class Skipped
    {
        Nothing,
        Instruction,
        Special, // comment or CDATA section
        EndOfText
    };

    Skipped SkipSpecial(size_t& pos, XmlNode* enclosing);
    std::optional<size_t> LoadAttributes(XmlNode& node, size_t& pos, bool& endedText);
    std::wstring TakeText(size_t& pos) const;
    std::wstring Clean(std::wstring text) const;
    void SetError(size_t pos, int code, const std::wstring& message);
    bool At(size_t pos, const wchar_t* marker, bool ignoreCase = false) const;
    size_t SkipBlanks(size_t pos) const;

    const std::wstring& m_text;
    XmlParseSettings& m_settings;
    int m_depth = 0; // elements open above the one being read
};
