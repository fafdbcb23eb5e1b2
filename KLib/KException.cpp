#include "KException.h"
#include "KFormat.h"
#include "KXmlPath.h"

namespace
{
const wchar_t* const kEntry = L"errorentry";

std::wstring ChildText(const XmlNode& entry, const wchar_t* name)
{
    auto c = entry.GetChildren(name);
    return c.empty() ? std::wstring() : c.front()->GetValue();
}

int32_t EntryCode(const XmlNode& entry) { return int32_t(wcstol(ChildText(entry, L"errorcode").c_str(), nullptr, 10)); }

std::wstring LabelToName(const std::wstring& label)
{
    std::wstring name;
    for (wchar_t c : label)
        if (c != L' ' && c != L'<' && c != L'&')
            name += c;
    return name;
}
} // namespace

CKException::CKException() = default;

CKException::CKException(const std::wstring& description, int32_t code, const std::wstring& sourceFile,
                         int sourceLine, const std::wstring& sourceFunction)
{
    AddEntry(description, code, sourceFile, sourceLine, sourceFunction);
}

CKException::CKException(int32_t hr, const std::wstring& description, const std::wstring& standardMessage,
                         const std::wstring& helpFile)
{
    if (hr == EmbeddedRecordHResult)
    {
        XmlParseSettings settings;
        m_record.Load(description, settings);
        m_record.SetName(L"error");
        return;
    }
    std::wstring text = !description.empty()       ? description
                        : !standardMessage.empty() ? standardMessage
                                                   : FormatSystemMessage(hr);
    AddEntry(text, hr);
    if (!helpFile.empty())
        AddInfo(L"sourcefile", helpFile);
}

CKException::CKException(const CKException& other)
{
    for (XmlNode* e : other.m_record.GetChildren(kEntry))
        m_record.AppendChildBranch(*e);
}

CKException& CKException::operator=(const CKException& other)
{
    if (this != &other)
    {
        Reset();
        for (XmlNode* e : other.m_record.GetChildren(kEntry))
            m_record.AppendChildBranch(*e);
    }
    return *this;
}

CKException::~CKException() = default;

CKException CKException::FromWin32(uint32_t error, const std::wstring& sourceFile, int sourceLine,
                                   const std::wstring& sourceFunction)
{
    return CKException(FormatSystemMessage(int32_t(error)), KHResultFromWin32(int32_t(error)), sourceFile,
                       sourceLine, sourceFunction);
}

CKException CKException::FromRuntimeError(int error, const std::wstring& sourceFile, int sourceLine,
                                          const std::wstring& sourceFunction)
{
    const wchar_t* text = _wcserror(error);
    if (!text || !*text)
        return CKException(KErrorMessage(KE_UNDEFINED), KE_UNDEFINED, sourceFile, sourceLine, sourceFunction);
    return CKException(text, error, sourceFile, sourceLine, sourceFunction);
}

CKException& CKException::AddEntry(const std::wstring& description, int32_t code)
{
    XmlNode* entry = m_record.AppendChild(kEntry);
    entry->AppendChild(L"description", description);
    entry->AppendChild(L"errorcode", KFormat(L"%d", code));
    return *this;
}

CKException& CKException::AddEntry(const std::wstring& description, int32_t code, const std::wstring& sourceFile,
                                   int sourceLine, const std::wstring& sourceFunction)
{
    AddEntry(description, code);
    XmlNode* entry = m_record.GetAllChildren().back();
    entry->AppendChild(L"sourcefile", sourceFile);
    entry->AppendChild(L"sourceline", KFormat(L"%d", sourceLine));
    entry->AppendChild(L"sourcefunction", sourceFunction);
    return *this;
}

XmlNode* CKException::LastRealEntry() const
{
    auto entries = m_record.GetChildren(kEntry);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (EntryCode(**it) != KE_STACKTRACE)
            return *it;
    return nullptr;
}

CKException& CKException::AddInfo(const std::wstring& label, const std::wstring& text)
{
    if (XmlNode* entry = LastRealEntry())
        entry->AppendChild(LabelToName(label), text);
    return *this;
}

CKException& CKException::AddInfo(const std::wstring& label, int64_t number, bool hex)
{
    return AddInfo(label, hex ? KFormat(L"0x%llX", static_cast<unsigned long long>(number))
                              : KFormat(L"%lld", static_cast<long long>(number)));
}

template <typename Pred> bool CKException::FindEntry(Pred pred, CKException* match) const
{
    for (XmlNode* e : m_record.GetChildren(kEntry))
    {
        if (!pred(EntryCode(*e)))
            continue;
        if (match)
        {
            match->Reset();
            match->m_record.AppendChildBranch(*e);
        }
        return true;
    }
    return false;
}

bool CKException::HasErrorCode(int32_t code, CKException* match) const
{
    return FindEntry([code](int32_t c) { return c == code; }, match);
}

bool CKException::HasFacility(int facility, CKException* match) const
{
    return FindEntry([facility](int32_t c) { return ((uint32_t(c) >> 16) & 0x1FFF) == uint32_t(facility); },
                     match);
}

int32_t CKException::GetLastErrorCode() const
{
    XmlNode* e = LastRealEntry();
    return e ? EntryCode(*e) : 0;
}

std::wstring CKException::GetDescription(int flags) const
{
    std::wstring result;
    auto entries = m_record.GetChildren(kEntry);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
        std::wstring text;
        bool stack = false;
        for (XmlNode* c : (*it)->GetAllChildren())
        {
            const std::wstring& n = c->GetName();
            if (n == L"description")
                text += c->GetValue() + L"\n";
            else if (n == L"sourcefile" || n == L"sourceline" || n == L"sourcefunction")
                continue;
            else if (n == L"errorcode")
            {
                if (c->GetValue() == L"1005")
                {
                    stack = true;
                    break;
                }
                if (flags & DESC_ERRORCODES)
                    text += L"\terrorcode:\t" + c->GetValue() + L"\n";
            }
            else
                text += L"\t" + n + L":\t" + c->GetValue() + L"\n";
        }
        if (stack)
            continue;
        result += text;
        if (!result.empty() && !(flags & DESC_ALL_ENTRIES))
            break;
    }
    if (flags & DESC_STACKTRACE)
        result += L"\n" + GetStackTrace();
    std::wstring escaped;
    escaped.reserve(result.size());
    for (wchar_t c : result)
    {
        escaped += c;
        if (c == L'%')
            escaped += L'%';
    }
    return escaped;
}

std::wstring CKException::GetStackTrace() const
{
    std::wstring out = L"Stack trace:";
    std::wstring lastFn, lastFile, lastLine;
    auto entries = m_record.GetChildren(kEntry);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
        auto textOr = [&](const wchar_t* name, const wchar_t* fallback) {
            auto c = (*it)->GetChildren(name);
            return c.empty() ? std::wstring(fallback) : c.front()->GetValue();
        };
        std::wstring fn = textOr(L"sourcefunction", L"Unknown function");
        std::wstring file = textOr(L"sourcefile", L"Unknown file");
        std::wstring line = textOr(L"sourceline", L"Unknown line");
        if (fn == lastFn && file == lastFile && line == lastLine)
            continue;
        out += L"\n\t" + file + L"(" + line + L")" + L" : " + fn;
        lastFn = fn;
        lastFile = file;
        lastLine = line;
    }
    return out + L"\n";
}

void CKException::Reset() { m_record.Clear(); }
