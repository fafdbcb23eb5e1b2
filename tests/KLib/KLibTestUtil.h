#pragma once
// Small helpers of the KLib suites: catching a record and reading its entries.
#include "KException.h"
#include <gtest/gtest.h>
#include <string>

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

// The text of a child of the last real (non-stack) entry; empty when missing.
inline std::wstring Info(const CKException& e, const std::wstring& name)
{
    auto entries = e.GetRecord().GetChildren(L"errorentry");
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
        auto code = (*it)->GetChildren(L"errorcode");
        if (!code.empty() && code.front()->GetValue() == L"1005")
            continue;
        auto c = (*it)->GetChildren(name);
        return c.empty() ? std::wstring() : c.front()->GetValue();
    }
    return std::wstring();
}
} // namespace ktest
