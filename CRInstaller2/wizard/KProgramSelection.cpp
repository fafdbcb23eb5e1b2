/*
 * Builds the list of program rows once, category by category, and gives access to it by index, id
 * or config. No method adds or removes rows later, so an index keeps meaning the same row, which
 * the run lists of CInstallPlan rely on.
 */
#include "KProgramSelection.h"
#include "KMethodGuard.h"
#include "KUpdateUtilities.h"

CProgramSelection::CProgramSelection(const CKInstallConfig& config, bool uninstall,
                                     const std::wstring& uiLanguage)
{
    KLOGGED_BEGIN(L"CProgramSelection::CProgramSelection")
    for (size_t c = 0; c < config.GetCategoryCount(); ++c)
    {
        std::vector<CKProgramVersionSet*> groups;
        config.GetProgramConfigsByCategory(config.GetCategoryId(c), groups);
        for (CKProgramVersionSet* group : groups)
        {
            if (!ViewShouldBeShown(config, group, uninstall))
                continue;
            auto row = std::make_unique<CProgramRow>(group, config, uninstall, uiLanguage);
            if (!row->GetConfig())
                continue;
            // The launcher is never a visible program, but in install mode it counts while it has
            // something to install. If it alone is out of date, the count is 1 and not 0.
            if (row->IsVisibleProgram() ||
                (!uninstall && row->IsLauncher() && !row->GetConfig()->IsSameOrNewerInstalled()))
                ++m_visibleCount;
            m_rows.push_back(std::move(row));
        }
    }
    KLOGGED_END
}

bool CProgramSelection::ViewShouldBeShown(const CKInstallConfig& config, CKProgramVersionSet* group,
                                          bool uninstall)
{
    KMETHOD_BEGIN(L"CProgramSelection::ViewShouldBeShown")
    if (!group)
        return false;
    // An uninstall needs one version with an upgrade code and doesn't ask whether the program
    // still suits this system.
    if (uninstall)
    {
        for (const auto& entry : *group)
            if (!entry.second->GetSetupUpgradeCode().empty())
                return true;
        return false;
    }
    // For an install, the best version of either origin must support this Windows, and one of the
    // two MC checks is enough.
    const CKProgramConfig* best = config.FindBestConfig(group, Any);
    return best && best->IsSupportedByWinVer() &&
           (CKUpdateUtilities::IsProgSupportedByKnownMCs(*best) ||
            CKUpdateUtilities::IsProgSupportedByMCs(*best, config.GetMediaIntendedMCs()));
    KMETHOD_END
}

CProgramRow* CProgramSelection::GetRow(int index) const
{
    return index >= 0 && size_t(index) < m_rows.size() ? m_rows[size_t(index)].get() : nullptr;
}

int CProgramSelection::FindRow(const std::wstring& programId) const
{
    KMETHOD_BEGIN(L"CProgramSelection::FindRow")
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (_wcsicmp(m_rows[i]->GetProgramID().c_str(), programId.c_str()) == 0)
            return int(i);
    return -1;
    KMETHOD_END
}

// Compares addresses: another version of the same program is not found, even though its id is the
// same.
int CProgramSelection::FindRow(const CKProgramConfig* program) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->GetConfig() == program)
            return int(i);
    return -1;
}
