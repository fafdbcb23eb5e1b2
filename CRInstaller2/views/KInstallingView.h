#pragma once
#include "KProgramListHost.h"
#include <memory>

class CProgramStatusView;

// View 6: one status row per program of the run list while the software installer works.
class CInstallingView : public CProgramListHost
{
public:
    CInstallingView(Context& context, bool uninstall);
    ~CInstallingView() override;

    // Rows for the wizard's run list.
    void Refresh() override;
    // Keeps the row of the installer's item in sight.
    void OnInstallStarted(int item);
    void ShowRunningProgram(const CKProgramConfig* program);
    void ShowFinishedState();
    CProgramStatusView* GetRow(int index) const;

    bool PLC_ViewShouldBeShown(CKProgramVersionSet*) override { return true; }
    std::unique_ptr<CProgramViewBase> PLC_CreateView(int position, CKProgramVersionSet* group) override;

protected:
    BOOL OnInitDialog() override;

private:
    bool m_uninstall;
};
