#pragma once
#include <windows.h>

// The platform's constant name of a WinHTTP notification, or null for one without a name.
const wchar_t* WinHttpStatusName(DWORD status);
