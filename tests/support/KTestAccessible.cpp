#include "KTestAccessible.h"
#include <oleacc.h>

namespace ktest
{
namespace
{
// IAccessible's interface id, written out: the import library's IID_IAccessible is taken from
// oleacc.dll, whose Wine build does not export it (the symbol then reads code bytes).
const GUID kIAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
} // namespace

std::wstring AccessibleName(HWND hwnd, LONG object)
{
    IAccessible* accessible = nullptr;
    const HRESULT hr =
        AccessibleObjectFromWindow(hwnd, DWORD(object), kIAccessible, reinterpret_cast<void**>(&accessible));
    if (FAILED(hr) || !accessible)
        return L"<no accessible object: " + std::to_wstring(unsigned(hr)) + L">";
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::wstring result = L"<no name>";
    if (accessible->get_accName(self, &name) == S_OK && name)
        result = name;
    SysFreeString(name);
    accessible->Release();
    return result;
}
} // namespace ktest
