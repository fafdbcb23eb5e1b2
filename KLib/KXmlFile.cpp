#include "KFileUtilities.h"
#include "KMethodGuard.h"
#include "KXmlNode.h"

void XmlNode::LoadFile(XmlNode& node, const std::wstring& fileName)
{
    KMETHOD_BEGIN(L"XmlNode::LoadFile")
    // Without a mark, XML is UTF-8; a file that does not decode as UTF-8 is taken as ANSI.
    std::wstring text = CKFileUtilities::ReadTextFile(fileName, KENC_UTF8_ELSE_ANSI);
    XmlParseSettings settings = XmlParseSettings::Untrimmed();
    node.Load(text, settings);
    KMETHOD_END
}
