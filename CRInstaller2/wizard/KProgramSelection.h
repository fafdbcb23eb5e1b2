#pragma once
#include "KProgramRow.h"
#include <memory>
#include <string>
#include <vector>

// The rows of the program selection in list order, built from the install configuration's
// categories: which programs get a row and how many rows are shown.
class CProgramSelection
{
public:
    CProgramSelection(const CKInstallConfig& config, bool uninstall, const std::wstring& uiLanguage);

    size_t GetCount() const { return m_rows.size(); }
    CProgramRow* GetRow(int index) const;
    // The first row whose program id matches without regard to case; -1 when none.
    int FindRow(const std::wstring& programId) const;
    int FindRow(const CKProgramConfig* program) const;
    size_t GetVisibleCount() const { return m_visibleCount; }

    // Whether a program gets a row at all.
    static bool ViewShouldBeShown(const CKInstallConfig& config, CKProgramVersionSet* group, bool uninstall);

private:
    std::vector<std::unique_ptr<CProgramRow>> m_rows;
    size_t m_visibleCount = 0;
};
