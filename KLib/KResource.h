#pragma once
#include <windows.h>

class CKBuf;

class CKResource
{
public:
    // Copies a resource's bytes into buffer; module nullptr means the program itself.
    static void LoadBinaryResource(HMODULE module, int resourceId, const wchar_t* resourceType, CKBuf& buffer);
};
