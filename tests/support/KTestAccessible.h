#pragma once
// What a screen reader reads: a window's name through the platform's accessibility interface.
#include <string>
#include <windows.h>

namespace ktest
{
// The accessible name of the window's object (its client area by default), or a text in angle
// brackets saying why there is none. The calling thread must have initialised COM.
std::wstring AccessibleName(HWND hwnd, LONG object = OBJID_CLIENT);
} // namespace ktest
