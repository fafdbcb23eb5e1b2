/*
 * Loads the skin's XML file and answers text lookups from its string table. The table pointer
 * refers to a node inside the document held by the same object, so it is valid only until the next
 * load. Lookups search the nodes anew each time, so a language change takes effect at once.
 */
#include "KSkinStrings.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KMethodGuard.h"
#include "KXmlPath.h"

const wchar_t* const CKSkinStrings::FileName = L"SkinningConfig.xml";

void CKSkinStrings::Load(const std::wstring& folder)
{
    KMETHOD_BEGIN(L"CKSkinStrings::Load")
    m_strings = nullptr;
    // The pointer is reset before the nodes it refers to go away; if loading then raises, the
    // object counts as not loaded.
    m_document.Clear();
    const std::wstring path = CKFileUtilities::ConcatPathname(folder, FileName);
    XmlNode::LoadFile(m_document, path);
    // Without a string table every lookup finds nothing; the runs that need no texts still work.
    m_strings = SelectNode(&m_document, XmlPath(L"strings"));
    KMETHOD_END
}

std::optional<std::wstring> CKSkinStrings::GetString(const std::wstring& id) const
{
    KMETHOD_BEGIN(L"CKSkinStrings::GetString")
    if (!m_strings)
        return std::nullopt;
    // With a language set, id and language must both match.
    const XmlNode* node =
        m_language.empty()
            ? SelectNode(m_strings, XmlPath(L"string").Where(L"id", id))
            : SelectNode(m_strings, XmlPath(L"string").Where(L"id", id).Where(L"lang", m_language));
    if (!node)
        return std::nullopt;
    return node->GetAttributeValue(L"text");
    KMETHOD_END
}

std::wstring CKSkinStrings::GetText(const std::wstring& id) const
{
    KMETHOD_BEGIN(L"CKSkinStrings::GetText")
    return GetString(id).value_or(std::wstring());
    KMETHOD_END
}
