/*
 * Decides which version of a program a row stands for and what its check box and setup language
 * start with. The constructor picks the versions once; they don't change afterwards.
 * RefreshInstalledState then brings the install record up to date and passes the outcome to
 * SetProgramIconsAndCheckboxes, which is where a box gets locked. Until that first happens, every
 * box is free to change.
 */
#include "KProgramRow.h"
#include "KLanguageCodes.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KStringHelper.h"

namespace
{
bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// Codes shorter than two characters match nothing, so an empty code can't pick a language by
// accident.
bool SameFirstTwo(const std::wstring& a, const std::wstring& b)
{
    return a.size() >= 2 && b.size() >= 2 && _wcsnicmp(a.c_str(), b.c_str(), 2) == 0;
}

bool LocaleInstalled(const std::wstring& code)
{
    const LANGID id = LanguageCodeToId(code);
    // Id 1124 is accepted without asking the system; id 0 is refused.
    return id == 1124 || (id != 0 && ::IsValidLocale(MAKELCID(id, SORT_DEFAULT), LCID_INSTALLED));
}

// The candidate equal to the code, else the first sharing its first two letters; empty when none.
std::wstring Match(const std::vector<std::wstring>& candidates, const std::wstring& code)
{
    for (const auto& c : candidates)
        if (EqualNoCase(c, code))
            return c;
    // Runs only after the whole list was searched for an equal code, so an exact match further
    // down wins over an earlier near one. For en-au, the list en-uk, en-us gives en-uk.
    for (const auto& c : candidates)
        if (SameFirstTwo(c, code))
            return c;
    return std::wstring();
}
} // namespace

CProgramRow::CProgramRow(CKProgramVersionSet* group, const CKInstallConfig& config, bool uninstall,
                         const std::wstring& uiLanguage)
    : m_group(group), m_uninstall(uninstall)
{
    KLOGGED_BEGIN(L"CProgramRow::CProgramRow")
    CKProgramConfig* web = config.FindBestConfig(group, Web);
    CKProgramConfig* media = config.FindBestConfig(group, Media);
    m_best = config.FindBestConfig(group, Any);
    m_current = (m_best && m_best->GetProgramOrigin() == Web) ? web : media;
    if (!m_current)
        m_current = m_best;
    // A row left without a config is dropped by CProgramSelection.
    if (!m_current)
        return;
    m_status->AttachProgramConfig(m_current);
    if (m_uninstall)
        m_checked = m_current->IsAnyVerInstalled() && m_current->GetDefaultUninstallState();
    else
    {
        const int state = m_current->GetDefaultCheckState();
        // States 1 and 2 both start checked; 2 is also locked on the first refresh. An older
        // installed version checks the box whatever the default state, so that the upgrade is
        // offered.
        m_checked = state == 1 || state == 2 || m_current->IsOlderInstalled();
        ChooseSetupLanguage(config, uiLanguage);
    }
    KLOGGED_END
}

CProgramRow::~CProgramRow() = default;

std::wstring CProgramRow::GetProgramID() const
{
    KMETHOD_BEGIN(L"CProgramRow::GetProgramID")
    return m_current ? m_current->GetProgramID() : std::wstring();
    KMETHOD_END
}

bool CProgramRow::IsLauncher() const
{
    KMETHOD_BEGIN(L"CProgramRow::IsLauncher")
    return EqualNoCase(GetProgramID(), L"cr-launcher");
    KMETHOD_END
}

bool CProgramRow::IsVisibleProgram() const
{
    KMETHOD_BEGIN(L"CProgramRow::IsVisibleProgram")
    if (!m_current || IsLauncher())
        return false;
    if (m_uninstall)
    {
        // One installed version of the group is enough, even if it is not the one the row stands
        // for.
        for (const auto& entry : *m_group)
            if (entry.second->IsAnyVerInstalled())
                return true;
        return false;
    }
    return !m_current->IsHidden() && !m_current->IsSameOrNewerInstalled();
    KMETHOD_END
}

void CProgramRow::SetProgramIconsAndCheckboxes(bool installed)
{
    // The lock is released first, so a row locked by an earlier call becomes free again when the
    // reason is gone. Its check mark stays as it was. Being installed ranks above default state 2.
    KMETHOD_BEGIN(L"CProgramRow::SetProgramIconsAndCheckboxes")
    m_checkEnabled = true;
    if (m_uninstall || !m_current)
        return;
    if (installed)
    {
        m_checked = false;
        m_checkEnabled = false;
    }
    else if (m_current->GetDefaultCheckState() == 2)
    {
        m_checked = true;
        m_checkEnabled = false;
    }
    KMETHOD_END
}

void CProgramRow::RefreshInstalledState()
{
    KMETHOD_BEGIN(L"CProgramRow::RefreshInstalledState")
    if (!m_current)
        return;
    // The record must be refreshed before its state is read. An older installed version doesn't
    // count as installed here, which keeps the box free for the upgrade.
    m_status->RefreshFromInstalledVersion();
    const int state = m_status->GetState();
    SetProgramIconsAndCheckboxes(
        (state == CKInstallStatus::Installed || state == CKInstallStatus::InstalledEarlier) &&
        !m_current->IsOlderInstalled());
    KMETHOD_END
}

// An exact match or a sole candidate is taken without asking whether the system has the locale. A
// near match, or en-uk when nothing matches, must be installed and have a name in the
// configuration; otherwise the selected language stays empty.
void CProgramRow::ChooseSetupLanguage(const CKInstallConfig& config, const std::wstring& uiLanguage)
{
    KMETHOD_BEGIN(L"CProgramRow::ChooseSetupLanguage")
    const std::vector<std::wstring> candidates = m_best->GetSetupProgLanguages();
    for (const auto& c : candidates)
        if (EqualNoCase(c, uiLanguage))
        {
            m_selectedLanguage = c;
            return;
        }
    if (candidates.size() == 1)
    {
        m_selectedLanguage = candidates[0];
        return;
    }
    // The list offers the languages the system can show; its default is selected when offered.
    std::wstring choice = Match(candidates, uiLanguage);
    if (choice.empty())
        choice = Match(candidates, L"en-uk");
    if (!choice.empty() && LocaleInstalled(choice) && !config.GetLanguageName(choice).empty())
        m_selectedLanguage = choice;
    KMETHOD_END
}
