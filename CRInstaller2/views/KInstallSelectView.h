#pragma once
#include "KProgramListHost.h"
#include <memory>

class CProgCSuiteView;
class CProgramView;

// View 5: the program selection, with the launcher's header row and the list of categories and
// program rows, built on the wizard's selection rows.
class CInstallSelectView : public CProgramListHost
{
public:
    CInstallSelectView(Context& context, bool uninstall);
    ~CInstallSelectView() override;

    // Builds the header and the list; again after the wizard's rows were rebuilt.
    void Init();
    void Refresh() override { Init(); }
    CProgCSuiteView* GetHeader() const { return m_header.get(); }
    CProgramView* GetRowView(int index) const;
    CProgramView* GetRowView(const std::wstring& programId) const;

    bool PLC_ViewShouldBeShown(CKProgramVersionSet* group) override;
    std::unique_ptr<CProgramViewBase> PLC_CreateView(int position, CKProgramVersionSet* group) override;

protected:
    BOOL OnInitDialog() override;

private:
    class CProgramRow* FindRow(CKProgramVersionSet* group) const;

    bool m_uninstall;
    std::unique_ptr<CProgCSuiteView> m_header;
};
