#pragma once
#include "KProgramViewBase.h"

class CKTransparentButton;
class CProgramView;

// The header row of the launcher program above the selection list. In uninstall mode its check
// box drives the launcher's list row.
class CProgCSuiteView : public CProgramViewBase
{
public:
    CProgCSuiteView(Context& context, CKProgramConfig& config, bool uninstall);

    CKProgramConfig* GetCurrentConfig() const override { return &m_launcher; }
    void Refresh() override;
    void LinkRow(CProgramView* row);
    bool GetCheck() const;
    void OnCheck();

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    std::wstring BackgroundPicture() const override { return L"middle_bg_csuite"; }

private:
    CKProgramConfig& m_launcher;
    bool m_uninstall;
    CKTransparentButton* m_check = nullptr;
    CProgramView* m_linked = nullptr;
};
