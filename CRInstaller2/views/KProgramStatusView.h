#pragma once
#include "KInstallStatus.h"
#include "KProgramViewBase.h"
#include "KProgramStatusViewIds.h"
#include <memory>

class CKProgressBar;
class CKStaticTextCtrl;

// A row of the installation progress: the program's icon and name, its status text and progress
// bar, following the install status record of the selection row it stands for.
class CProgramStatusView : public CProgramViewBase
{
public:
    CProgramStatusView(Context& context, CKProgramConfig& config, CKInstallStatus& status, bool uninstall);
    ~CProgramStatusView() override;

    CKProgramConfig* GetCurrentConfig() const override { return &m_program; }
    void Refresh() override;
    void SetUIStrings();
    void ShowFinishedState();
    bool IsFinishedLook() const { return m_finished; }
    int GetProgressPos() const;
    bool IsProgressShown() const;
    std::wstring GetStatusText() const { return GetItemText(IDC_ROW_STATUS); }
    std::wstring GetNameText() const { return GetItemText(IDC_ROW_NAME); }
    COLORREF GetNameColor() const { return m_nameColor; }
    bool HasNameTooltip() const { return m_nameTooltip; }

protected:
    BOOL OnInitDialog() override;
    std::wstring BackgroundPicture() const override { return L"row-status"; }

private:
    void OnStatusChanged() override;
    void OnStatusProgress() override;

    CKProgramConfig& m_program;
    CKInstallStatus& m_status;
    bool m_uninstall;
    CKStaticTextCtrl* m_text = nullptr;
    CKProgressBar* m_progress = nullptr;
    bool m_finished = false;
    bool m_nameTooltip = false;
    COLORREF m_nameColor = CLR_INVALID;
    std::shared_ptr<const CKImage> m_fullPicture, m_emptyPicture;
};
