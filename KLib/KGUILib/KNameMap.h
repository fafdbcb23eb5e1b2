#pragma once
#include <map>
#include <string>

// A skinned dialog's form id and the names of its controls in the skin.
class CNameMap
{
public:
    CNameMap() = default;
    CNameMap(std::wstring formId, std::map<int, std::wstring> controls)
        : m_formId(std::move(formId)), m_controls(std::move(controls))
    {
    }

    const std::wstring& GetFormId() const { return m_formId; }
    void SetFormId(const std::wstring& id) { m_formId = id; }
    void Add(int controlId, const std::wstring& name) { m_controls[controlId] = name; }
    // Null when the control has no name in the map.
    const std::wstring* GetName(int controlId) const
    {
        auto it = m_controls.find(controlId);
        return it == m_controls.end() ? nullptr : &it->second;
    }
    // 0 when the map does not know the name (exact comparison).
    int GetId(const std::wstring& name) const
    {
        for (const auto& [id, n] : m_controls)
            if (n == name)
                return id;
        return 0;
    }

private:
    std::wstring m_formId;
    std::map<int, std::wstring> m_controls;
};
