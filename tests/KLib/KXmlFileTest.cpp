/*
 * Writes small XML files into a temporary directory and loads them through XmlNode::LoadFile,
 * covering the choice of encoding, entity decoding, kept blanks and the two kinds of failure. A
 * file that cannot be opened raises an exception, while malformed XML leaves a partial tree.
 */
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KTestErrors.h"
#include "KTestSupport.h"
#include "KXmlNode.h"

TEST(KXmlFile, LoadsEveryEncodingUntrimmedAndDecoded)
{
    ktest::TempDir tmp;
    const std::wstring xml = L"<?xml version=\"1.0\"?>\r\n<cfg a=\"1 &amp; 2\"><n> caf\xE9 </n></cfg>";
    for (int encoding : {KENC_UTF16LE, KENC_UTF16BE, KENC_UTF8})
    {
        SCOPED_TRACE(encoding);
        std::wstring path = tmp / L"c.xml";
        CKFileUtilities::WriteTextFile(path, xml, false, encoding);
        XmlNode root;
        XmlNode::LoadFile(root, path);
        EXPECT_EQ(root.GetName(), L"cfg");
        EXPECT_EQ(root.GetAttributeValue(L"a").value_or(L"-"), L"1 & 2");
        ASSERT_EQ(root.GetChildCount(), 1u);
        EXPECT_EQ(root.GetAllChildren()[0]->GetValue(), L" caf\xE9 ");
    }
}

TEST(KXmlFile, MarklessFilesAreUtf8OrElseAnsi)
{
    ktest::TempDir tmp;
    XmlNode root;
    ktest::WriteBytes(tmp / L"u.xml", "<a>caf\xC3\xA9</a>");
    XmlNode::LoadFile(root, tmp / L"u.xml");
    EXPECT_EQ(root.GetValue(), L"caf\xE9");

    // The byte E9 would need continuation bytes in UTF-8, but < follows. The expected text goes
    // through KAnsiToWide because it depends on the machine's ANSI code page.
    std::string ansi = "<a>caf\xE9</a>"; // not UTF-8
    ktest::WriteBytes(tmp / L"a.xml", ansi);
    XmlNode::LoadFile(root, tmp / L"a.xml");
    EXPECT_EQ(root.GetValue(), KAnsiToWide("caf\xE9"));
}

TEST(KXmlFile, FileErrorsAreReportedParseErrorsAreNot)
{
    ktest::TempDir tmp;
    XmlNode root;
    ktest::WriteBytes(tmp / L"bad.xml", "<a><b>x</c></a>");
    // The mismatched </c> raises nothing, so a caller cannot take a normal return as proof of
    // well-formed XML.
    XmlNode::LoadFile(root, tmp / L"bad.xml");
    EXPECT_EQ(root.GetName(), L"a"); // the partial tree

    CKException e = ktest::Raised([&] { XmlNode::LoadFile(root, tmp / L"missing.xml"); });
    // The HRESULT form of the Win32 error for a file that was not found.
    EXPECT_EQ(e.GetLastErrorCode(), int32_t(0x80070002));
    EXPECT_EQ(ktest::Info(e, L"Filename"), tmp / L"missing.xml");
}
