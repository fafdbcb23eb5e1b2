#pragma once
// Reading error records in tests: the chain of real codes and the information of the last real entry.
#include "KException.h"
#include <string>
#include <vector>

namespace ktest
{
// Codes of the real (non stack) entries, oldest first.
inline std::vector<int32_t> ErrorChain(const CKException& e)
{
    std::vector<int32_t> codes;
    for (XmlNode* entry : e.GetRecord().GetChildren(L"errorentry"))
    {
        auto code = entry->GetChildren(L"errorcode");
        int32_t value = code.empty() ? 0 : std::stoi(code[0]->GetValue());
        if (value != KE_STACKTRACE)
            codes.push_back(value);
    }
    return codes;
}

// The text of one information child of the last real entry; "<none>" when it is absent.
inline std::wstring LastInfo(const CKException& e, const std::wstring& name)
{
    XmlNode* last = nullptr;
    for (XmlNode* entry : e.GetRecord().GetChildren(L"errorentry"))
    {
        auto code = entry->GetChildren(L"errorcode");
        if (!code.empty() && code[0]->GetValue() != L"1005")
            last = entry;
    }
    if (!last)
        return L"<none>";
    auto info = last->GetChildren(name);
    return info.empty() ? L"<none>" : info[0]->GetValue();
}
} // namespace ktest
