#pragma once
#include "KInstallConfig.h"
#include "KViewBase.h"
#include <memory>
#include <vector>

class CProgramTitleView;
class CProgramViewBase;

// A vertically scrolling list of program rows, with a category title above each category's first
// shown row when titles are on. Its owner decides which programs get a row and makes the rows.
class CProgramListView : public CViewBase
{
public:
    class CCLient
    {
    public:
        virtual bool PLC_ViewShouldBeShown(CKProgramVersionSet* group) = 0;
        // A new row, not yet created, for a position of the list and a program group (or, for
        // lists built from run lists, the selection row index given as position).
        virtual std::unique_ptr<CProgramViewBase> PLC_CreateView(int position,
                                                                 CKProgramVersionSet* group) = 0;

    protected:
        ~CCLient() = default;
    };

    CProgramListView(Context& context, CCLient& client, bool showTitles, bool uninstall);
    ~CProgramListView() override;

    // Rows from the install configuration's categories, then the layout.
    void Init();
    void ReCreateProgramViews();
    // One row per entry, no titles.
    void ReCreateProgramViews(const std::vector<int>& entries);
    void ApplyPosition(bool refresh);

    CProgramViewBase* GetPV(int index) const;
    CProgramViewBase* GetPV(const std::wstring& programId) const;
    int GetCount() const { return int(m_rows.size()); }
    // Scrolls the row into sight (a row whose control got the keyboard focus).
    void ScrollRowToShow(const CProgramViewBase* row);
    // Moves the keyboard focus to the check box of the nearest row above (delta -1) or below (+1)
    // that takes it; nothing when there is none.
    void FocusNeighbour(const CProgramViewBase* row, int delta);
    int GetVisibleCount() const { return m_visibleCount; }
    int GetTitleCount() const { return int(m_titles.size()); }
    CProgramTitleView* GetTitle(int index) const;
    // Scrolls the least needed to show the row; nothing when it is fully shown.
    void ScrollIndToShow(int index);
    int GetScrollPos() const { return m_scrollPos; }
    int GetContentHeight() const { return m_contentHeight; }
    void ScrollTo(int position);
    // Every row's check box and look again from the data behind it.
    void SyncRows();

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void DestroyRows();
    void UpdateScrollBar();
    void PlaceWindows();
    int ClientHeight() const;
    void OnScroll(int code);

    CCLient& m_client;
    bool m_showTitles;
    bool m_uninstall;
    std::vector<std::unique_ptr<CProgramViewBase>> m_rows;
    std::vector<std::unique_ptr<CProgramTitleView>> m_titles;
    std::vector<RECT> m_rects;      // content coordinates, per row
    std::vector<RECT> m_titleRects; // content coordinates, per title
    int m_visibleCount = 0;
    int m_scrollPos = 0;
    // Wheel movement (in wheel units times pixels per notch) not yet scrolled.
    int m_wheelCarry = 0;
    int m_contentHeight = 0;
};
