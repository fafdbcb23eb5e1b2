/*
 * Turns a dialog's initialisation resource into list and combo box strings and adds them to the
 * controls. Load finds the resource and passes its bytes to Parse, which builds the entries; Apply
 * then sends each one to its control, so the controls must already exist. No state is kept between
 * the calls.
 */
#include "KDialogInitData.h"
#include "KMethodGuard.h"
#include <cstring>

namespace
{
// The resource compiler writes the 16-bit codes of the list and combo messages.
const WORD LegacyListAddString = 0x0401;
const WORD LegacyComboAddString = 0x0403;
const WORD DlgInitType = 240;

std::wstring FromAnsi(const char* text, size_t size)
{
    // The data ends with its terminator; anything after the first one is not part of the text.
    size = strnlen(text, size);
    // MultiByteToWideChar treats a zero length as an error, so empty text is answered here.
    if (size == 0)
        return std::wstring();
    const int length = MultiByteToWideChar(CP_ACP, 0, text, int(size), nullptr, 0);
    std::wstring wide(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, text, int(size), wide.data(), length);
    return wide;
}
} // namespace

std::vector<CKDialogInitData::Entry> CKDialogInitData::Parse(const void* data, size_t size)
{
    KMETHOD_BEGIN(L"CKDialogInitData::Parse")
    std::vector<Entry> entries;
    const BYTE* p = static_cast<const BYTE*>(data);
    size_t pos = 0;
    auto read = [&](void* out, size_t n) {
        // pos never exceeds size, so the subtraction cannot wrap, whereas pos + n could with a
        // huge length.
        if (size - pos < n)
            throw K_ERROR_MSG(L"Truncated dialog initialisation data.", KE_INVALID_PARAMETER);
        std::memcpy(out, p + pos, n);
        pos += n;
    };
    while (pos < size)
    {
        // A record is a 2-byte control id, a 2-byte message, a 4-byte length and then the data:
        // "One" with its terminator has length 4 and takes 12 bytes in all.
        WORD id = 0;
        read(&id, sizeof(id));
        if (id == 0)
            break; // the terminator
        WORD message = 0;
        DWORD length = 0;
        read(&message, sizeof(message));
        read(&length, sizeof(length));
        if (size - pos < length)
            throw K_ERROR_MSG(L"Truncated dialog initialisation data.", KE_INVALID_PARAMETER);
        const char* text = reinterpret_cast<const char*>(p + pos);
        // The position moves on before the message is examined, so a skipped record still leads to
        // the next one.
        pos += length;
        UINT target = 0;
        if (message == LegacyListAddString || message == LB_ADDSTRING)
            target = LB_ADDSTRING;
        else if (message == LegacyComboAddString || message == CB_ADDSTRING)
            target = CB_ADDSTRING;
        if (target)
            entries.push_back({id, target, FromAnsi(text, length)});
    }
    return entries;
    KMETHOD_END
}

std::vector<CKDialogInitData::Entry> CKDialogInitData::Load(HMODULE module, int templateId)
{
    KMETHOD_BEGIN(L"CKDialogInitData::Load")
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(DlgInitType));
    // A template without this resource is normal and gives an empty list; malformed data raises in
    // Parse.
    if (!resource)
        return {};
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return {};
    return Parse(bytes, SizeofResource(module, resource));
    KMETHOD_END
}

void CKDialogInitData::Apply(HWND dialog, const std::vector<Entry>& entries)
{
    KMETHOD_BEGIN(L"CKDialogInitData::Apply")
    for (const Entry& entry : entries)
    {
        // SendMessageW returns after the control has handled the string, so the pointer into
        // entry.text stays valid long enough.
        if (HWND control = GetDlgItem(dialog, entry.controlId))
            SendMessageW(control, entry.message, 0, reinterpret_cast<LPARAM>(entry.text.c_str()));
    }
    KMETHOD_END
}
