#pragma once
#include "KProgramListView.h"
#include "KViewBase.h"
#include <memory>

// A view that shows a program list under its separator line (IDC_LIST_SEPARATOR) and scrolls it with the
// mouse wheel, wherever the wheel turns inside the view.
class CProgramListHost : public CViewBase, public CProgramListView::CCLient
{
public:
    CProgramListHost(Context& context, int templateId, CNameMap map)
        : CViewBase(context, templateId, std::move(map))
    {
    }
    ~CProgramListHost() override;

    CProgramListView* GetList() const { return m_list.get(); }
    // Hands the wheel to the list; false when there is none.
    bool ForwardMouseWheel(WPARAM wParam, LPARAM lParam);

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // The bottom edge of the separator line in client coordinates, where the list's area starts.
    int SeparatorBottom() const;
    // A new, created list for this view (not yet placed or filled).
    void CreateList(bool showTitles, bool uninstall);

    std::unique_ptr<CProgramListView> m_list;
};
