#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <windows.h>

// A dialog template held as data, so that a dialog can be changed before the platform creates it:
// read from a resource (either of the platform's two binary forms), rewritten, and written back in
// the extended form.
struct KDialogNameOrId
{
    bool isId = false;
    WORD id = 0;
    std::wstring name; // empty and not an id: none

    static KDialogNameOrId Id(WORD value)
    {
        KDialogNameOrId r;
        r.isId = true;
        r.id = value;
        return r;
    }
    static KDialogNameOrId Name(const std::wstring& value)
    {
        KDialogNameOrId r;
        r.name = value;
        return r;
    }
    bool IsNone() const { return !isId && name.empty(); }
};

struct KDialogItemTemplate
{
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    KDialogNameOrId windowClass;
    KDialogNameOrId title;
    std::vector<BYTE> extra; // creation data
    // Not part of the binary form: false keeps the item at its template place in a mirrored
    // dialog (the item hook clears it).
    bool followsMirror = true;

    // The class name of the item, the predefined classes given by their names ("Static" ...).
    std::wstring ClassName() const;
    bool IsStatic() const;
    bool IsActiveX() const;
};

class CKDialogTemplate
{
public:
    // Options of the rewrite at creation.
    struct RewriteOptions
    {
        bool rightToLeftText = false; // right-aligned, right-to-left reading items
        bool mirror = false;          // x mirrored inside the template's width
        // Mirroring by the platform's mirrored layout instead of moved items: the dialog gets the
        // layout flag, and text needs only the right-to-left reading order (its alignment follows
        // the layout).
        bool mirrorByLayout = false;
        std::function<void(CKDialogTemplate&)> headerHook;
        std::function<void(KDialogItemTemplate&)> itemHook;
    };

    // Reads a template resource; raises when it is missing or malformed.
    static CKDialogTemplate Load(HMODULE module, int templateId);
    // Parses either binary form; raises on a truncated or malformed template.
    static CKDialogTemplate Parse(const void* data, size_t size);
    // The extended binary form, DWORD aligned.
    std::vector<DWORD> Serialize() const;

    // The hooks first, then the right-to-left text and mirror changes; ActiveX items are always
    // dropped, since the platform cannot create them from a plain template.
    void Rewrite(const RewriteOptions& options);

    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    KDialogNameOrId menu;
    KDialogNameOrId windowClass;
    std::wstring title;
    bool hasFont = false;
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::wstring typeface;
    std::vector<KDialogItemTemplate> items;
};
