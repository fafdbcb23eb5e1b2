#pragma once
// The SHA-1 of a file as the configurations write it (hex), through the product's own hashing. For
// suites that link the configuration library.
#include "KSignature.h"
#include "KStringHelper.h"
#include <string>

namespace ktest
{
inline std::wstring Sha1Of(const std::wstring& path)
{
    CKSignature hasher;
    hasher.Initialize();
    KBytes value;
    hasher.CalculateSHA1Hash(path, value);
    return CKStringHelper::BytesToHexString(value.data(), value.size());
}
} // namespace ktest
