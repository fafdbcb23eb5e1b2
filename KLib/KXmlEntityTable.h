#pragma once
#include <string>
#include <vector>

// Named character references used when reading and writing XML text.
class XmlEntityTable
{
public:
    struct Entry
    {
        wchar_t character;
        std::wstring reference; // at most 9 characters, e.g. "&amp;"
    };

    XmlEntityTable() = default;
    explicit XmlEntityTable(std::vector<Entry> entries) : m_entries(std::move(entries)) {}

    // The five standard entities, in the order every reader and writer tries them.
    static const XmlEntityTable& Default();

    std::wstring Decode(const std::wstring& text) const;
    std::wstring Encode(const std::wstring& text) const;
    const std::vector<Entry>& GetEntries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};
