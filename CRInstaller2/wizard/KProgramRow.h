#pragma once
#include "KInstallConfig.h"
#include "KInstallStatus.h"
#include <memory>
#include <string>

// One program of the selection list without its window: the program's versions, the version the
// row stands for, the row's install status record, its check box and the chosen setup language.
// The program row window shows it; the wizard's logic reads and sets it.
class CProgramRow
{
public:
    CProgramRow(CKProgramVersionSet* group, const CKInstallConfig& config, bool uninstall,
                const std::wstring& uiLanguage);
    ~CProgramRow();
    CProgramRow(const CProgramRow&) = delete;
    CProgramRow& operator=(const CProgramRow&) = delete;

    CKProgramVersionSet* GetGroup() const { return m_group; }
    // The version the row stands for: the best web version when the overall best came from the
    // web, the best media version otherwise.
    CKProgramConfig* GetConfig() const { return m_current; }
    // The overall best version (either origin).
    CKProgramConfig* GetBestConfig() const { return m_best; }
    CKInstallStatus* GetInstallStatus() const { return m_status.get(); }
    std::wstring GetProgramID() const;
    bool IsLauncher() const;
    bool IsVisibleProgram() const;

    bool IsChecked() const { return m_checked; }
    // Sets the box without a click notification.
    void SetChecked(bool checked) { m_checked = checked; }
    // Whether the user may change the check box.
    bool IsCheckEnabled() const { return m_checkEnabled; }
    const std::wstring& GetSelectedLanguage() const { return m_selectedLanguage; }
    void SetSelectedLanguage(const std::wstring& code) { m_selectedLanguage = code; }

    // The check box after a status change: an installed program is unchecked and locked, an
    // "always" program checked and locked (install mode).
    void SetProgramIconsAndCheckboxes(bool installed);
    // Reads what is installed now into the record and the check box.
    void RefreshInstalledState();

private:
    void ChooseSetupLanguage(const CKInstallConfig& config, const std::wstring& uiLanguage);

    CKProgramVersionSet* m_group;
    bool m_uninstall;
    CKProgramConfig* m_current = nullptr;
    CKProgramConfig* m_best = nullptr;
    std::unique_ptr<CKInstallStatus> m_status = std::make_unique<CKInstallStatus>();
    bool m_checked = false;
    bool m_checkEnabled = true;
    std::wstring m_selectedLanguage;
};
