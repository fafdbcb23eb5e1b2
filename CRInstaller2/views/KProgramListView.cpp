#include "KProgramListView.h"
#include "KLanguageCodes.h"
#include "KMethodGuard.h"
#include "KProgramConfig.h"
#include "KProgramTitleView.h"
#include "KProgramViewBase.h"
#include "KProgramListViewIds.h"
#include "KRowIds.h"
#include <algorithm>

CProgramListView::CProgramListView(Context& context, CCLient& client, bool showTitles, bool uninstall)
    : CViewBase(context, IDD_PROGRAM_LIST_VIEW, CNameMap(L"program-list-view", {})), m_client(client),
      m_showTitles(showTitles), m_uninstall(uninstall)
{
}

CProgramListView::~CProgramListView()
{
    KLOGGED_BEGIN(L"CProgramListView::~CProgramListView")
    DestroyRows();
    KLOGGED_END
}

// The scroll position is kept; the next layout limits it to the new content height.
void CProgramListView::DestroyRows()
{
    m_rows.clear();
    m_titles.clear();
    m_rects.clear();
    m_titleRects.clear();
    m_visibleCount = 0;
}

void CProgramListView::Init()
{
    KMETHOD_BEGIN(L"CProgramListView::Init")
    ReCreateProgramViews();
    ApplyPosition(true);
    KMETHOD_END
}

void CProgramListView::ReCreateProgramViews()
{
    KMETHOD_BEGIN(L"CProgramListView::ReCreateProgramViews")
    DestroyRows();
    if (!m_config)
        return;
    bool firstTitle = true;
    for (size_t c = 0; c < m_config->GetCategoryCount(); ++c)
    {
        const std::wstring category = m_config->GetCategoryId(c);
        std::vector<CKProgramVersionSet*> groups;
        m_config->GetProgramConfigsByCategory(category, groups);
        bool anyVisible = false;
        for (CKProgramVersionSet* group : groups)
        {
            if (!m_client.PLC_ViewShouldBeShown(group))
                continue;
            std::unique_ptr<CProgramViewBase> row = m_client.PLC_CreateView(int(m_rows.size()), group);
            if (!row)
                continue;
            row->SetList(this);
            row->SetInstallConfig(m_config);
            row->Create(m_hWnd);
            const bool visible = row->IsVisibleProgram();
            const CKProgramConfig* config = row->GetCurrentConfig();
            if (visible || (!m_uninstall && row->IsLauncher() && config && !config->IsSameOrNewerInstalled()))
                ++m_visibleCount;
            anyVisible = anyVisible || visible;
            m_rows.push_back(std::move(row));
        }
        if (anyVisible)
        {
            const bool columns = !m_uninstall && firstTitle;
            firstTitle = false;
            auto title = std::make_unique<CProgramTitleView>(
                GetContext(), m_config->GetCategoryText(category, GetCurrentLanguageCode()), columns);
            title->SetInstallConfig(m_config);
            title->Create(m_hWnd);
            m_titles.push_back(std::move(title));
        }
    }
    KMETHOD_END
}

// An entry is the client's own index, not the row's place here: entries 4 and 7 become rows 0 and
// 1. With no titles made, the layout places none even when titles are on.
void CProgramListView::ReCreateProgramViews(const std::vector<int>& entries)
{
    KMETHOD_BEGIN(L"CProgramListView::ReCreateProgramViews")
    DestroyRows();
    for (int entry : entries)
    {
        std::unique_ptr<CProgramViewBase> row = m_client.PLC_CreateView(entry, nullptr);
        if (!row)
            continue;
        row->SetList(this);
        row->SetInstallConfig(m_config);
        row->Create(m_hWnd);
        if (row->IsVisibleProgram())
            ++m_visibleCount;
        m_rows.push_back(std::move(row));
    }
    KMETHOD_END
}

int CProgramListView::ClientHeight() const
{
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    return client.bottom - client.top;
}

// Heights come from the created windows, so rows and titles must exist by now. A title 20 high
// over two rows of 30 gives 0 to 20, 20 to 50 and 50 to 80, with a content height of 80.
void CProgramListView::ApplyPosition(bool refresh)
{
    KMETHOD_BEGIN(L"CProgramListView::ApplyPosition")
    if (!m_hWnd)
        return;
    m_rects.assign(m_rows.size(), RECT{});
    m_titleRects.assign(m_titles.size(), RECT{});
    int top = 0;
    size_t nextTitle = 0;
    // Needed beside previous, because a first row with an empty category would otherwise equal it
    // and get no title.
    bool first = true;
    std::wstring previous;
    for (size_t i = 0; i < m_rows.size(); ++i)
    {
        CProgramViewBase& row = *m_rows[i];
        // A hidden row takes no height and does not count as a change of category.
        if (!row.IsVisibleProgram())
            continue;
        const std::wstring category = row.GetCategory();
        if (m_showTitles && (first || category != previous) && nextTitle < m_titles.size())
        {
            RECT r{};
            ::GetWindowRect(m_titles[nextTitle]->GetHwnd(), &r);
            // Left and right stay 0; PlaceWindows takes the width from the client area.
            m_titleRects[nextTitle] = RECT{0, top, 0, top + (r.bottom - r.top)};
            top += r.bottom - r.top;
            ++nextTitle;
        }
        first = false;
        previous = category;
        RECT r{};
        ::GetWindowRect(row.GetHwnd(), &r);
        m_rects[i] = RECT{0, top, 0, top + (r.bottom - r.top)};
        top += r.bottom - r.top;
    }
    m_contentHeight = top;
    // Comes before PlaceWindows, because it limits m_scrollPos and may show or hide the bar, which
    // changes the client width.
    UpdateScrollBar();
    if (refresh)
        for (auto& row : m_rows)
            if (row->IsVisibleProgram())
                row->Refresh();
    PlaceWindows();
    KMETHOD_END
}

void CProgramListView::UpdateScrollBar()
{
    SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    const int page = ClientHeight();
    // The range includes its last value: content 500 in a page of 200 gives 0 to 499, so the thumb
    // stops at 300, the same limit as below. Content that fits gives an empty range, which hides
    // the bar.
    info.nMax = m_contentHeight > page ? m_contentHeight - 1 : 0;
    info.nPage = m_contentHeight > page ? UINT(page) : 0;
    // Pulls the position back when the content shrinks or the window grows; content shorter than
    // the page gives 0.
    m_scrollPos = std::max(0, std::min(m_scrollPos, m_contentHeight - page));
    info.nPos = m_scrollPos;
    ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

void CProgramListView::PlaceWindows()
{
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const int width = client.right - client.left;
    // With a scroll bar a right-to-left list moves its rows out of the bar's way.
    const int shift = (m_contentHeight > ClientHeight() && IsRightToLeftText() && !IsMirrored())
                          ? ::GetSystemMetrics(SM_CXVSCROLL)
                          : 0;
    // The moves are collected and carried out together, so the rows do not shift one by one on
    // screen.
    HDWP defer = ::BeginDeferWindowPos(int(m_rows.size() + m_titles.size()));
    auto place = [&](HWND wnd, const RECT& r, bool shown) {
        if (!shown)
        {
            ::ShowWindow(wnd, SW_HIDE);
            return;
        }
        // DeferWindowPos may return a different handle, so the result replaces the old one. Null
        // means it failed, and the batch must not be ended then.
        if (defer)
            defer = ::DeferWindowPos(defer, wnd, nullptr, r.left - shift, r.top - m_scrollPos, width,
                                     r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    };
    // An empty rectangle marks a row the layout left out, and its window is hidden.
    for (size_t i = 0; i < m_rows.size(); ++i)
        place(m_rows[i]->GetHwnd(), m_rects[i], m_rects[i].bottom > m_rects[i].top);
    for (size_t i = 0; i < m_titles.size(); ++i)
        place(m_titles[i]->GetHwnd(), m_titleRects[i], m_titleRects[i].bottom > m_titleRects[i].top);
    if (defer)
        ::EndDeferWindowPos(defer);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

CProgramViewBase* CProgramListView::GetPV(int index) const
{
    return index >= 0 && size_t(index) < m_rows.size() ? m_rows[size_t(index)].get() : nullptr;
}

// Ids are compared without regard to case, rows without a configuration are passed over, and
// hidden rows can match too.
CProgramViewBase* CProgramListView::GetPV(const std::wstring& programId) const
{
    for (const auto& row : m_rows)
        if (const CKProgramConfig* config = row->GetCurrentConfig())
            if (_wcsicmp(config->GetProgramID().c_str(), programId.c_str()) == 0)
                return row.get();
    return nullptr;
}

CProgramTitleView* CProgramListView::GetTitle(int index) const
{
    return index >= 0 && size_t(index) < m_titles.size() ? m_titles[size_t(index)].get() : nullptr;
}

void CProgramListView::ScrollIndToShow(int index)
{
    KMETHOD_BEGIN(L"CProgramListView::ScrollIndToShow")
    if (index < 0 || size_t(index) >= m_rects.size())
        return;
    const RECT r = m_rects[size_t(index)];
    const int height = ClientHeight();
    if (r.top >= m_scrollPos && r.bottom <= m_scrollPos + height)
        return;
    ApplyPosition(false);
    // Read again, since the layout just made may have moved the row.
    const RECT now = m_rects[size_t(index)];
    // A row above the view is aligned to its top, one below to its bottom: with a height of 200
    // and position 0, a row at 250 to 280 scrolls to 80.
    ScrollTo(now.top < m_scrollPos ? now.top : now.bottom - height);
    KMETHOD_END
}

void CProgramListView::ScrollRowToShow(const CProgramViewBase* row)
{
    KMETHOD_BEGIN(L"CProgramListView::ScrollRowToShow")
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].get() == row)
            ScrollIndToShow(int(i));
    KMETHOD_END
}

void CProgramListView::FocusNeighbour(const CProgramViewBase* row, int delta)
{
    KMETHOD_BEGIN(L"CProgramListView::FocusNeighbour")
    int index = -1;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].get() == row)
            index = int(i);
    if (index < 0)
        return;
    // Stops at either end without wrapping. The step must not be 0, or a row without a usable box
    // would be tried forever.
    for (int i = index + delta; i >= 0 && size_t(i) < m_rows.size(); i += delta)
    {
        HWND box = ::GetDlgItem(m_rows[size_t(i)]->GetHwnd(), IDC_ROW_CHECK);
        // IsWindowVisible also looks at the parents, so the box of a hidden row is skipped.
        if (box && ::IsWindowVisible(box) && ::IsWindowEnabled(box))
        {
            // Through the dialog, so that it keeps its default button right.
            ::SendMessageW(::GetAncestor(m_hWnd, GA_ROOT), WM_NEXTDLGCTL, WPARAM(box), TRUE);
            return;
        }
    }
    KMETHOD_END
}

void CProgramListView::ScrollTo(int position)
{
    // Limits the target here, so callers may pass values beyond either end, as the line, page and
    // bottom commands do.
    const int most = std::max(0, m_contentHeight - ClientHeight());
    position = std::max(0, std::min(position, most));
    if (position == m_scrollPos)
        return;
    m_scrollPos = position;
    ::SetScrollPos(m_hWnd, SB_VERT, position, TRUE);
    PlaceWindows();
}

void CProgramListView::OnScroll(int code)
{
    // Steps follow the content: a height of 1200 gives lines of 12 and pages of 120 pixels. The
    // minimum of 1 keeps short content moving.
    const int line = std::max(1, m_contentHeight / 100), page = std::max(1, m_contentHeight / 10);
    SCROLLINFO info{sizeof(info), SIF_ALL, 0, 0, 0, 0, 0};
    ::GetScrollInfo(m_hWnd, SB_VERT, &info);
    switch (code)
    {
    case SB_LINEUP:
        ScrollTo(m_scrollPos - line);
        break;
    case SB_LINEDOWN:
        ScrollTo(m_scrollPos + line);
        break;
    case SB_PAGEUP:
        ScrollTo(m_scrollPos - page);
        break;
    case SB_PAGEDOWN:
        ScrollTo(m_scrollPos + page);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        // Taken from SCROLLINFO, because the position in the message itself has only 16 bits.
        ScrollTo(info.nTrackPos);
        break;
    case SB_TOP:
        ScrollTo(0);
        break;
    case SB_BOTTOM:
        ScrollTo(m_contentHeight);
        break;
    default:
        break;
    }
}

void CProgramListView::SyncRows()
{
    KMETHOD_BEGIN(L"CProgramListView::SyncRows")
    for (auto& row : m_rows)
        row->SyncFromData();
    KMETHOD_END
}

bool CProgramListView::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result)
{
    switch (message)
    {
    case WM_VSCROLL:
        OnScroll(LOWORD(wParam));
        result = 0;
        return true;
    case WM_MOUSEWHEEL: {
        // Touchpads send fractions of a notch: they add up, and the part short of a pixel waits
        // for the next movement.
        const int perNotch = 3 * std::max(1, m_contentHeight / 100);
        // With content 1000 high a notch is 30 pixels. A movement of 42 gives 1260, which scrolls
        // 10 pixels and carries 60. The carry keeps its sign, and a positive movement scrolls up,
        // hence the subtraction.
        const int total = m_wheelCarry + GET_WHEEL_DELTA_WPARAM(wParam) * perNotch;
        m_wheelCarry = total % WHEEL_DELTA;
        ScrollTo(m_scrollPos - total / WHEEL_DELTA);
        result = 0;
        return true;
    }
    case WM_SIZE:
        // New sizes change the width and the page; without rows there is nothing to lay out.
        if (!m_rows.empty())
            ApplyPosition(false);
        return false;
    default:
        return false;
    }
}
