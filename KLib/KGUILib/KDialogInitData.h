#pragma once
#include <string>
#include <vector>
#include <windows.h>

// The initialisation data a dialog template may carry (resource type RT_DLGINIT, the template's
// id): the initial strings of its list and combo boxes. The platform's dialog functions leave it
// alone; a skinned dialog applies it when it initialises.
class CKDialogInitData
{
public:
    struct Entry
    {
        int controlId = 0;
        UINT message = 0; // LB_ADDSTRING or CB_ADDSTRING
        std::wstring text;
    };

    // Parses the resource bytes; raises on a truncated record. Records of other kinds are skipped.
    static std::vector<Entry> Parse(const void* data, size_t size);
    // The template's data; empty when it has none.
    static std::vector<Entry> Load(HMODULE module, int templateId);
    // Adds the strings to the dialog's controls; entries for missing controls are ignored.
    static void Apply(HWND dialog, const std::vector<Entry>& entries);
};
