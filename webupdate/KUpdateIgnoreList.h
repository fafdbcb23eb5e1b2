#pragma once
#include "KXmlNode.h"
#include <string>
#include <vector>

// The per-user list of programs whose updates are not to be offered again: up to a version, or
// completely. Kept as the XML tree of "UpdateIgnore.xml"; nothing reaches the disk before Save.
class CKUpdateIgnoreList
{
public:
    // The list lives at the user's path unless another file is given (tests).
    explicit CKUpdateIgnoreList(const std::wstring& fileName = std::wstring());
    CKUpdateIgnoreList(const CKUpdateIgnoreList&) = delete;
    CKUpdateIgnoreList& operator=(const CKUpdateIgnoreList&) = delete;

    // "%APPDATA%\Valdor\Cirrus Update Manager\UpdateIgnore.xml" (or the given file); with the
    // flag its folder chain is built first.
    std::wstring GetUpdateIgnoreXMLFilename(bool createFolder) const;
    // A list that cannot be read or parsed is logged and kept aside under another name; the list
    // then starts empty. Never raises for the file's content or its readability.
    void Load();
    void UpdatePrograms();
    // The version "*" ignores the program completely.
    void AddProgram(const std::wstring& programId, const std::wstring& version);
    void AddUserIgnoredProgram(const std::wstring& programId, const std::wstring& version);
    void Save();
    void WriteXMLFile(const std::wstring& path) const;

    const XmlNode& GetRoot() const { return m_root; }
    const std::vector<XmlNode*>& GetPrograms() const { return m_programs; }

private:
    // Renames the file (or whatever stands at its path) to a name of its own; empty when it could not.
    static std::wstring SetAside(const std::wstring& path);
    // The first "program" whose id matches without regard to case.
    XmlNode* FindProgram(const std::wstring& programId) const;

    std::wstring m_fileName;
    XmlNode m_root{L"ignore-updates"};
    std::vector<XmlNode*> m_programs;
};
