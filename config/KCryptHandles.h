/*
 * Tells KUniqueHandle, for four kinds of CryptoAPI handle, the type, the empty value and the
 * release call, whose result is dropped.
 */
#pragma once
// Owners of CryptoAPI handles.
#include "KHandle.h"
#include <wincrypt.h>

struct KCryptProvTraits
{
    using Type = HCRYPTPROV;
    static Type Invalid() noexcept { return 0; }
    static void Close(Type h) noexcept { ::CryptReleaseContext(h, 0); }
};
// Keys and hashes belong to a provider and go before it: declare the provider's owner first, so
// that it is destroyed last.
struct KCryptKeyTraits
{
    using Type = HCRYPTKEY;
    static Type Invalid() noexcept { return 0; }
    static void Close(Type h) noexcept { ::CryptDestroyKey(h); }
};
struct KCryptHashTraits
{
    using Type = HCRYPTHASH;
    static Type Invalid() noexcept { return 0; }
    static void Close(Type h) noexcept { ::CryptDestroyHash(h); }
};
struct KCertContextTraits
{
    using Type = PCCERT_CONTEXT;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::CertFreeCertificateContext(h); }
};

using KCryptProv = KUniqueHandle<KCryptProvTraits>;
using KCryptKey = KUniqueHandle<KCryptKeyTraits>;
using KCryptHash = KUniqueHandle<KCryptHashTraits>;
using KCertContext = KUniqueHandle<KCertContextTraits>;
