#include "KTestErrors.h"
#include "KException.h"
#include "KFormat.h"
#include "KURLHelpers.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <winhttp.h>

namespace
{
struct CrackCase
{
    const wchar_t* url;
    int scheme;
    const wchar_t* host;
    const wchar_t* path;
    const wchar_t* extra;
    const wchar_t* user;
    const wchar_t* password;
    int port;
};

const CrackCase kCrackCases[] = {
    {L"http://updates.example.com/files/internetupdate20.xml", INTERNET_SCHEME_HTTP, L"updates.example.com",
     L"/files/internetupdate20.xml", L"", L"", L"", 80},
    {L"https://user:secret@host.example:8443/a/b.msi?x=1&y=2#part", INTERNET_SCHEME_HTTPS, L"host.example",
     L"/a/b.msi", L"?x=1&y=2#part", L"user", L"secret", 8443},
    {L"https://host.example", INTERNET_SCHEME_HTTPS, L"host.example", L"", L"", L"", L"", 443},
    {L"http://127.0.0.1:8080/pkg%20one.msi", INTERNET_SCHEME_HTTP, L"127.0.0.1", L"/pkg%20one.msi", L"", L"",
     L"", 8080},
};
} // namespace

TEST(KURLHelpers, CrackURLSplitsEveryPart)
{
    for (const CrackCase& c : kCrackCases)
    {
        SCOPED_TRACE(KWideToUtf8(c.url));
        int scheme = -1, port = -1;
        std::wstring host, path, extra, user, password;
        CrackURL(c.url, &scheme, &host, &path, &extra, &user, &password, &port);
        EXPECT_EQ(scheme, c.scheme);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(extra, c.extra);
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(password, c.password);
        EXPECT_EQ(port, c.port);
    }
}

TEST(KURLHelpers, CrackURLOutputsAreOptional)
{
    std::wstring host;
    CrackURL(L"http://only.host.example/x", nullptr, &host, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(host, L"only.host.example");
    CrackURL(L"http://only.host.example/x", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(KURLHelpers, CrackURLRaisesParserErrorAndClearsOutputs)
{
    for (const wchar_t* bad : {L"pkg/setup.msi", L"", L"ftp://files.example/x"})
    {
        SCOPED_TRACE(KWideToUtf8(bad));
        int scheme = 7, port = 7;
        std::wstring host = L"stale", path = L"stale", extra = L"stale";
        {
            CKException e =
                ktest::Raised([&] { CrackURL(bad, &scheme, &host, &path, &extra, nullptr, nullptr, &port); });
            CKException win32;
            EXPECT_TRUE(e.HasFacility(7, &win32)) << KWideToUtf8(e.GetFullDescription());
            EXPECT_NE(e.GetDescription().find(L"URL:"), std::wstring::npos);
        }
        EXPECT_EQ(scheme, 0);
        EXPECT_EQ(port, 0);
        EXPECT_EQ(host, L"");
        EXPECT_EQ(path, L"");
        EXPECT_EQ(extra, L"");
    }
}

TEST(KURLHelpers, CombineURLTable)
{
    struct Case
    {
        const wchar_t* url;
        const wchar_t* base;
        const wchar_t* expected;
    };
    const Case cases[] = {
        // The default port is written out.
        {L"pkg/setup.msi", L"http://updates.example.com/files/",
         L"http://updates.example.com:80/files/pkg/setup.msi"},
        // The base path is taken whole, not resolved.
        {L"pkg/setup.msi", L"http://updates.example.com/files/config.xml",
         L"http://updates.example.com:80/files/config.xmlpkg/setup.msi"},
        {L"https://cdn.example.com/setup.msi", L"http://updates.example.com/files/",
         L"https://cdn.example.com/setup.msi"},
        {L"setup.msi", L"https://u:p@secure.example:8443/dl/",
         L"https://u:p@secure.example:8443/dl/setup.msi"},
        // Credentials only when both parts are there.
        {L"setup.msi", L"https://u@secure.example/dl/", L"https://secure.example:443/dl/setup.msi"},
        {L"setup.msi", L"http://bare.example", L"http://bare.example:80/setup.msi"},
        // The base's query is not part of its path.
        {L"a b.msi", L"http://h.example/d/?q=1", L"http://h.example:80/d/a b.msi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CombineURL(c.url, c.base), c.expected)
            << KWideToUtf8(c.url) << " + " << KWideToUtf8(c.base);
}

TEST(KURLHelpers, CombineURLNeverFails)
{
    EXPECT_EQ(CombineURL(L"setup.msi", L"not a url"), L"http:///setup.msi");
    EXPECT_EQ(CombineURL(L"", L"http://h.example/d/"), L"http://h.example:80/d/");
}

TEST(KURLHelpers, EncodeAndDecode)
{
    struct Case
    {
        const wchar_t* plain;
        const wchar_t* encoded;
    };
    const Case cases[] = {
        {L"/files/my setup.msi", L"/files/my%20setup.msi"},
        {L"http://h.example/a dir/b c.msi", L"http://h.example/a%20dir/b%20c.msi"},
        {L"plain/path/setup.msi", L"plain/path/setup.msi"},
        {L"", L""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(URLEncode(c.plain), c.encoded) << KWideToUtf8(c.plain);
        EXPECT_EQ(URLDecode(c.encoded), c.plain) << KWideToUtf8(c.encoded);
    }
    EXPECT_EQ(URLDecode(L"pkg%20one%2Emsi"), L"pkg one.msi");
    // A long text is not cut at some buffer size.
    std::wstring longText(5000, L'a');
    longText += L" z";
    EXPECT_EQ(URLDecode(URLEncode(longText)), longText);
    EXPECT_EQ(URLEncode(longText).size(), longText.size() + 2);
}
