#pragma once
#include "KRegistryChangeWatch.h"
#include <map>
#include <optional>
#include <string>

// The machine's and then the user's environment keys composed as a new logon would, kept between
// uses: the keys are read again only when one of them may have changed (a setup that adds a
// variable changes its key), since reading them costs more than the start of a small process.
class CKEnvironmentSnapshot
{
public:
    struct NoCase
    {
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };
    using Variables = std::map<std::wstring, std::wstring, NoCase>;

    CKEnvironmentSnapshot(const std::wstring& machineKeyPath, const std::wstring& userKeyPath);

    // Brings the variables up to date; true when the keys were read.
    bool Update();
    const Variables& GetVariables() const { return m_variables; }

    // A value read as a string; nothing when another process removed it since it was listed, or when
    // it is no proper string (empty or unterminated data, which a logon skips as well). Any other
    // failure to read it is raised.
    static std::optional<std::wstring> ReadValue(const std::wstring& keyPath, const std::wstring& name);
    // The process's value of a variable; nothing when it is not set.
    static std::optional<std::wstring> GetProcessVariable(const std::wstring& name);

private:
    void Compose();

    std::wstring m_machineKeyPath, m_userKeyPath;
    CKRegistryChangeWatch m_machineWatch, m_userWatch;
    Variables m_variables;
    bool m_complete = false;
};
