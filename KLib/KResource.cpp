/*
 * Finds, loads and locks a resource in a module, then copies its bytes into the caller's buffer,
 * raising an error with the resource id when a step fails.
 */
#include "KResource.h"
#include "KBuf.h"
#include "KMethodGuard.h"

void CKResource::LoadBinaryResource(HMODULE module, int resourceId, const wchar_t* resourceType, CKBuf& buffer)
{
    KMETHOD_BEGIN(L"CKResource::LoadBinaryResource")
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resourceId), resourceType);
    if (!found)
    {
        // Read first, because building the exception may overwrite the thread's last error.
        DWORD err = GetLastError();
        throw K_SYSTEM_ERROR_CODE(err).AddInfo(L"ResourceId", resourceId, false);
    }
    HGLOBAL loaded = LoadResource(module, found); // module memory: never freed
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
    {
        DWORD err = GetLastError();
        throw K_SYSTEM_ERROR_CODE(err).AddInfo(L"ResourceId", resourceId, false);
    }
    buffer.Copy(bytes, SizeofResource(module, found));
    KMETHOD_END
}
