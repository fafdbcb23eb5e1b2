#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Where a line of text may break, as the platform's script processing says: between ideographs and
// kana, at Thai word boundaries where the platform knows them, after spaces and hyphens.
class CKLineBreaks
{
public:
    enum : uint8_t
    {
        None = 0,
        Line = 1,       // a line may start here
        LastResort = 2, // a cluster boundary of a script that needs a dictionary to break words
    };

    // One entry per character: what may start a new line before it (entry 0 is always None).
    static std::vector<uint8_t> Find(const std::wstring& text);
};
