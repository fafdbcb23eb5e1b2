/*
 * Checks SHA-1 digests of files and byte buffers against known values, and the errors raised when
 * the initialisation, the file or the key is missing. Each test makes its own CKSignature and
 * calls Initialize before hashing, except where the lack of that call is the point. Digests come
 * back as raw bytes in a KBytes and are compared as lowercase hex.
 */
#include "KException.h"
#include "KSignature.h"
#include "KTestSupport.h"
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
std::string Hex(const KBytes& b)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    // High nibble first: the byte 0xa9 gives d[10] and d[9], so "a9".
    for (uint8_t c : b)
        s += {d[c >> 4], d[c & 15]};
    return s;
}
} // namespace

TEST(CKSignature, Sha1OfFiles)
{
    ktest::TempDir dir;
    struct Case
    {
        std::string content;
        const char* sha1;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {std::string(200000, 'a'), "ec99adda39f462070e2c7ecbc8433e70dc9fb54c"},
    };
    CKSignature sig;
    sig.Initialize();
    for (const Case& c : cases)
    {
        // The cases share one path, so the digest has to follow the present content of the file.
        std::wstring path = dir / L"f.bin";
        ktest::WriteBytes(path, c.content);
        KBytes value;
        sig.CalculateSHA1Hash(path, value);
        EXPECT_EQ(value.size(), 20u);
        EXPECT_EQ(Hex(value), c.sha1) << c.content.size();
    }
}

TEST(CKSignature, Errors)
{
    CKSignature fresh;
    KBytes value;
    try
    {
        fresh.CalculateSHA1Hash(L"C:\\nothing", value);
        FAIL();
    }
    catch (const CKException& e)
    {
        EXPECT_TRUE(e.HasErrorCode(KE_NOT_INITIALIZED));
    }
    CKSignature sig;
    sig.Initialize();
    try
    {
        sig.CalculateSHA1Hash(L"C:\\does\\not\\exist.bin", value);
        FAIL();
    }
    catch (const CKException& e)
    {
        EXPECT_TRUE(e.HasErrorCode(KE_FILE_OPEN));
        // Facility 7 is FACILITY_WIN32: the system's own error travels along with KE_FILE_OPEN.
        EXPECT_TRUE(e.HasFacility(7));
    }
    try
    {
        sig.SetPublicKey(KBytes{1, 2, 3});
        FAIL();
    }
    catch (const CKException& e)
    {
        EXPECT_FALSE(e.IsEmpty());
    }
    try
    {
        sig.VerifySignature(KBytes{1}, KBytes{2}); // no key imported
        FAIL();
    }
    catch (const CKException& e)
    {
        EXPECT_TRUE(e.HasErrorCode(KE_NOT_INITIALIZED));
    }
}

TEST(CKSignature, NeedsNoKeyContainerAndStartsOnManyThreadsAtOnce)
{
    // The former container is gone and stays gone: hashing and verifying need none.
    const wchar_t* container = L"Valdor Digital Signatures";
    HCRYPTPROV removed = 0;
    // The result is not checked, as the call fails whenever the container does not exist. After a
    // successful delete the handle is undefined, so it is not released.
    CryptAcquireContextW(&removed, container, nullptr, PROV_RSA_FULL, CRYPT_DELETEKEYSET);

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            try
            {
                CKSignature sig;
                sig.Initialize();
                KBytes value;
                sig.GetHashValueHelper(sig.CalculateSHA1Helper(KBytes{'a', 'b', 'c'}), value);
                if (Hex(value) != "a9993e364706816aba3e25717850c26c9cd0d89d")
                    ++failures;
            }
            catch (const CKException&)
            {
                // An exception leaving a thread's function would end the whole process through
                // std::terminate, so it is counted instead.
                ++failures;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);

    HCRYPTPROV prov = 0;
    EXPECT_FALSE(CryptAcquireContextW(&prov, container, nullptr, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), DWORD(NTE_BAD_KEYSET));
    if (prov)
        CryptReleaseContext(prov, 0);
}
