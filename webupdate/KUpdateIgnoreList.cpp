/*
 * Keeps the list of updates to be ignored as an XML tree in m_root, loaded from and saved to one
 * file. Load comes first: it either takes over the file's tree or starts an empty one with the
 * right root name, setting an unusable file aside. AddProgram then changes the tree in memory, and
 * nothing reaches the disk until Save writes it out. m_programs holds pointers to the program
 * nodes inside m_root, so it has to be cleared with the tree and rebuilt when a node is added.
 */
#include "KUpdateIgnoreList.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KUpdateUtilities.h"
#include "KVersionHelper.h"
#include "KXmlPath.h"
#include "KXmlText.h"

namespace
{
const wchar_t kRootName[] = L"ignore-updates";
const wchar_t kProgram[] = L"program";
const wchar_t kId[] = L"id";
const wchar_t kVersion[] = L"version";
const wchar_t kIgnoreCompletely[] = L"ignore-completely";
// Has to agree with the UTF-16 encoding that WriteXMLFile asks for.
const wchar_t kDeclaration[] = L"<?xml version=\"1.0\" encoding=\"utf-16\"?>";
} // namespace

// A direct walk rather than a path query: an id holding "/", "[" or a quote would not survive
// being written into a path, and the entry would be added again on every save.
XmlNode* CKUpdateIgnoreList::FindProgram(const std::wstring& programId) const
{
    // Ids match without regard to case, entries lacking one are passed over and the first match
    // wins. The node returned still belongs to m_root.
    KMETHOD_BEGIN(L"CKUpdateIgnoreList::FindProgram")
    for (XmlNode* program : m_root.GetChildren(kProgram))
    {
        std::optional<std::wstring> id = program->GetAttributeValue(kId);
        if (id && KXmlText::EqualsNoCase(*id, programId))
            return program;
    }
    return nullptr;
    KMETHOD_END
}

CKUpdateIgnoreList::CKUpdateIgnoreList(const std::wstring& fileName) : m_fileName(fileName) {}

std::wstring CKUpdateIgnoreList::GetUpdateIgnoreXMLFilename(bool createFolder) const
{
    KMETHOD_BEGIN(L"CKUpdateIgnoreList::GetUpdateIgnoreXMLFilename")
    std::wstring folder = m_fileName.empty() ? CKUpdateUtilities::GetAppDataFolder()
                                             : CKFileUtilities::GetPathFromFilename(m_fileName);
    // Save asks for the folder to be made; Load passes false, so merely reading creates nothing.
    if (createFolder && !folder.empty())
        CKFileUtilities::BuildDirectory(folder);
    return m_fileName.empty() ? CKFileUtilities::ConcatPathname(folder, L"UpdateIgnore.xml") : m_fileName;
    KMETHOD_END
}

void CKUpdateIgnoreList::Load()
{
    KMETHOD_BEGIN(L"CKUpdateIgnoreList::Load")
    const std::wstring path = GetUpdateIgnoreXMLFilename(false);
    m_programs.clear();
    m_root.Clear();
    if (CKFileUtilities::FileExists(path))
    {
        std::wstring text;
        // Tells a failed read from an empty file, which counts as read and goes on to the parser.
        bool read = false;
        try
        {
            text = CKFileUtilities::ReadTextFile(path, KENC_ANSI);
            read = true;
        }
        catch (const CKException& e)
        {
            Log(KLOG_ERROR, L"The update ignore list cannot be read: %s\n", e.GetFullDescription().c_str());
        }
        if (read)
        {
            XmlParseSettings settings = XmlParseSettings::Trimmed();
            settings.decodeEntities = true;
            // A well-formed document with another root name is rejected too and set aside.
            if (m_root.Load(text, settings) && !settings.errorOccurred && m_root.GetName() == kRootName)
            {
                UpdatePrograms();
                return;
            }
            Log(KLOG_ERROR, L"The update ignore list \"%s\" is not a valid list.\n", path.c_str());
        }
        // The user's choices in it are kept for a person to look at; the run goes on without them.
        SetAside(path);
    }
    // A failed parse may have left nodes behind; the named, empty root lets AddProgram and Save
    // work as usual.
    m_programs.clear();
    m_root.Clear();
    m_root.SetName(kRootName);
    m_root.SetValue(L"");
    KMETHOD_END
}

std::wstring CKUpdateIgnoreList::SetAside(const std::wstring& path)
{
    KLOGGED_BEGIN(L"CKUpdateIgnoreList::SetAside")
    SYSTEMTIME now{};
    ::GetSystemTime(&now);
    const std::wstring stamp = KFormat(L"%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay,
                                       now.wHour, now.wMinute, now.wSecond);
    // For a list called UpdateIgnore.xml and a stamp S, the names tried are
    // UpdateIgnore.xml.S.unreadable, then the same with S-1 up to S-99, which covers several
    // failures within one second.
    for (int n = 0; n < 100; ++n)
    {
        const std::wstring aside =
            path + L"." + stamp + (n ? KFormat(L"-%d", n) : std::wstring()) + L".unreadable";
        // Never over another file: an earlier list set aside stays as it was.
        if (::MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH))
        {
            Log(KLOG_WARNING, L"The unreadable update ignore list was kept as \"%s\".\n", aside.c_str());
            return aside;
        }
        // Only a taken name calls for another one; other errors end the loop at once and are
        // logged below.
        if (::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    Log(KLOG_ERROR,
        L"The unreadable update ignore list could not be kept aside (error %u); it stays where it is.\n",
        ::GetLastError());
    KLOGGED_END
    return std::wstring();
}

void CKUpdateIgnoreList::UpdatePrograms()
{
    KMETHOD_BEGIN(L"CKUpdateIgnoreList::UpdatePrograms")
    m_programs.clear();
    SelectNodes(&m_root, XmlPath(kProgram), m_programs);
    KMETHOD_END
}

// A version of * means every version. For a known program a number can only raise the stored one:
// with 2.1 stored, 2.0 leaves it and 2.3 replaces it. A * keeps the stored version and sets the
// flag; a later number turns the flag to false, so the entry falls back to its version.
void CKUpdateIgnoreList::AddProgram(const std::wstring& programId, const std::wstring& version)
{
    KMETHOD_BEGIN(L"CKUpdateIgnoreList::AddProgram")
    const bool ignoreCompletely = version == L"*";
    XmlNode* program = FindProgram(programId);
    if (program)
    {
        if (!ignoreCompletely)
        {
            if (XmlAttribute* current = program->GetAttribute(kVersion))
            {
                if (CKVersionHelper::Compare(version, current->GetValue()) > 0)
                    current->SetValue(version);
            }
            else
                program->AppendAttribute(kVersion, version);
        }
        if (XmlAttribute* flag = program->GetAttribute(kIgnoreCompletely))
            flag->SetValue(ignoreCompletely ? L"true" : L"false");
        else if (ignoreCompletely)
            program->AppendAttribute(kIgnoreCompletely, L"true");
        // Only attributes have changed, so the pointers in m_programs still hold.
        return;
    }
    program = m_root.AppendChild(kProgram);
    program->AppendAttribute(kId, programId);
    if (ignoreCompletely)
        program->AppendAttribute(kIgnoreCompletely, L"true");
    else
        program->AppendAttribute(kVersion, version);
    UpdatePrograms();
    KMETHOD_END
}

void CKUpdateIgnoreList::AddUserIgnoredProgram(const std::wstring& programId, const std::wstring& version)
{
    KMETHOD_BEGIN(L"CKUpdateIgnoreList::AddUserIgnoredProgram")
    AddProgram(programId, version);
    KMETHOD_END
}

void CKUpdateIgnoreList::Save()
{
    KMETHOD_BEGIN(L"CKUpdateIgnoreList::Save")
    WriteXMLFile(GetUpdateIgnoreXMLFilename(true));
    KMETHOD_END
}

void CKUpdateIgnoreList::WriteXMLFile(const std::wstring& path) const
{
    KMETHOD_BEGIN(L"CKUpdateIgnoreList::WriteXMLFile")
    CKFileUtilities::ReplaceTextFile(path, kDeclaration + m_root.GetXml(), KENC_UTF16LE);
    KMETHOD_END
}
