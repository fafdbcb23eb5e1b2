#include "KVerifiedFile.h"
#include "KMethodGuard.h"
#include "KSignature.h"
#include "KStringHelper.h"
#include <vector>

bool CKVerifiedFile::Open(const std::wstring& path, const std::wstring& expectedSha1)
{
    KMETHOD_BEGIN(L"CKVerifiedFile::Open")
    m_file.reset();
    m_actualSha1.clear();
    // No write and no delete sharing: the bytes hashed below cannot change while the handle lives.
    KFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", path);

    CKSignature hasher;
    hasher.Initialize();
    KCryptHash digest = hasher.CalculateSHA1Helper(KBytes());
    std::vector<uint8_t> block(1 << 16);
    for (;;)
    {
        DWORD read = 0;
        if (!::ReadFile(file.get(), block.data(), DWORD(block.size()), &read, nullptr))
            throw K_WIN32_ERROR(KE_FILE_OPEN).AddInfo(L"File", path);
        if (read == 0)
            break;
        hasher.UpdateSHA1(digest, block.data(), read);
    }
    KBytes value;
    hasher.GetHashValueHelper(std::move(digest), value);
    m_actualSha1 = CKStringHelper::BytesToHexString(value.data(), value.size());
    m_file = std::move(file);
    return _wcsicmp(m_actualSha1.c_str(), expectedSha1.c_str()) == 0;
    KMETHOD_END
}
