#pragma once
#include "KXmlNode.h"
#include <optional>
#include <string>

// The user-interface texts of the skin: the "strings" table of "SkinningConfig.xml", looked up by
// string id in the current text language. Only the string table is read here.
class CKSkinStrings
{
public:
    static const wchar_t* const FileName; // "SkinningConfig.xml"

    // Reads "<folder>\SkinningConfig.xml" and selects its string table. A file that cannot be
    // read, or that holds no string table, raises.
    void Load(const std::wstring& folder);
    bool IsLoaded() const { return m_strings != nullptr; }
    const XmlNode* GetStringsNode() const { return m_strings; }

    // The text language; empty means the first text of an id, whatever its language.
    void SetLanguage(const std::wstring& code) { m_language = code; }
    const std::wstring& GetLanguage() const { return m_language; }

    // Nothing when the id has no text in the language (there is no fallback).
    std::optional<std::wstring> GetString(const std::wstring& id) const;
    // The same with a missing text as an empty one.
    std::wstring GetText(const std::wstring& id) const;

private:
    XmlNode m_document;
    const XmlNode* m_strings = nullptr;
    std::wstring m_language;
};
