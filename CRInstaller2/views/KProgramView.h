#pragma once
#include "KProgramViewBase.h"
#include <string>
#include <vector>

class CKComboBox;
class CKTransparentButton;
class CProgramRow;

// A program row of the selection list: the window of one CProgramRow of the wizard, with its check
// box, status, "update available" note, setup language and custom installation link. It observes
// the row's install status record.
class CProgramView : public CProgramViewBase
{
public:
    CProgramView(Context& context, CProgramRow& row, bool uninstall);
    ~CProgramView() override;

    CProgramRow& GetRow() const { return m_row; }
    CKProgramConfig* GetCurrentConfig() const override;
    bool IsVisibleProgram() const override;
    void Refresh() override;
    void SyncFromData() override;
    void SetProgramIconsAndCheckboxes(bool installed);
    void SetUIStrings();
    void OnCustomInstallation();
    bool GetCheck() const;
    void SetCheck(bool checked);
    // The check box as a click sets it (the dependency rule, the status line and the install button).
    void ClickCheck();
    // The codes offered in the language list, in item order; empty when it is hidden.
    const std::vector<std::wstring>& GetListedLanguages() const { return m_listed; }
    bool IsLanguageListShown() const;
    // Chooses a listed language as the user does.
    void SelectLanguage(int item);

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    std::wstring BackgroundPicture() const override;

private:
    void InitLanguage();
    void ApplyLanguage(const std::wstring& code, bool dependants);
    void OnStatusChanged() override;
    void LayoutStatusLines();

    CProgramRow& m_row;
    bool m_uninstall;
    CKTransparentButton* m_check = nullptr;
    CKStaticTextCtrl* m_status = nullptr;
    CKStaticTextCtrl* m_update = nullptr;
    CKStaticTextCtrl* m_language = nullptr;
    CKStaticTextCtrl* m_custom = nullptr;
    CKComboBox* m_languages = nullptr;
    std::vector<std::wstring> m_listed;
    bool m_updateAvailable = false;
    COLORREF m_normalColor = 0;
    COLORREF m_installedColor = 0;
};
