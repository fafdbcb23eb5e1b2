/*
 * Converts between plain characters and their references in one pass from left to right, where the
 * first fitting table entry wins and replaced text is not scanned again.
 */
#include "KXmlEntityTable.h"

const XmlEntityTable& XmlEntityTable::Default()
{
    static const XmlEntityTable table({{L'&', L"&amp;"},
                                       {L'"', L"&quot;"},
                                       {L'\'', L"&apos;"},
                                       {L'<', L"&lt;"},
                                       {L'>', L"&gt;"}});
    return table;
}

// With the default table "&amp;lt;" becomes "&lt;" and not "<", and an unknown reference such as
// "&#65;" stays as it stands.
std::wstring XmlEntityTable::Decode(const std::wstring& text) const
{
    // The shortcut relies on references that begin with '&'.
    if (text.find(L'&') == std::wstring::npos)
        return text;
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        bool replaced = false;
        for (const Entry& e : m_entries)
        {
            // An empty reference would match everywhere without moving i, so the loop would not
            // end.
            if (!e.reference.empty() && text.compare(i, e.reference.size(), e.reference) == 0)
            {
                out += e.character;
                i += e.reference.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

std::wstring XmlEntityTable::Encode(const std::wstring& text) const
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text)
    {
        const Entry* hit = nullptr;
        for (const Entry& e : m_entries)
            if (e.character == c)
            {
                hit = &e;
                break;
            }
        if (hit)
            out += hit->reference;
        else
            out += c;
    }
    return out;
}
