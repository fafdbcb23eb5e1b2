#pragma once
// Reading error records in tests: the record a call raises, the chain of real codes and the
// information of the last real (non stack) entry.
#include "KErrorCodes.h"
#include "KException.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ktest
{
// The CKException that f raises; a test failure when it raises none.
template <typename F> CKException Raised(F f)
{
    try
    {
        f();
    }
    catch (CKException& e)
    {
        return e;
    }
    ADD_FAILURE() << "no CKException raised";
    return CKException();
}

inline int32_t EntryCode(const XmlNode* entry)
{
    auto code = entry->GetChildren(L"errorcode");
    return code.empty() ? 0 : int32_t(std::stol(code.front()->GetValue()));
}

// Codes of the real (non stack) entries, oldest first.
inline std::vector<int32_t> ErrorChain(const CKException& e)
{
    std::vector<int32_t> codes;
    for (XmlNode* entry : e.GetRecord().GetChildren(L"errorentry"))
        if (EntryCode(entry) != KE_STACKTRACE)
            codes.push_back(EntryCode(entry));
    return codes;
}

// The text of one information child of the last real entry; missing (no such entry or child) when
// absent.
inline std::wstring LastInfo(const CKException& e, const std::wstring& name,
                             const std::wstring& missing = L"<none>")
{
    auto entries = e.GetRecord().GetChildren(L"errorentry");
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
        if (EntryCode(*it) == KE_STACKTRACE)
            continue;
        auto info = (*it)->GetChildren(name);
        return info.empty() ? missing : info.front()->GetValue();
    }
    return missing;
}

// As LastInfo, empty when absent.
inline std::wstring Info(const CKException& e, const std::wstring& name)
{
    return LastInfo(e, name, L"");
}
} // namespace ktest
