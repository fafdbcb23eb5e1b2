#include "KProgramListHost.h"
#include "KMethodGuard.h"
#include "KRowIds.h"

CProgramListHost::~CProgramListHost()
{
    KLOGGED_BEGIN(L"CProgramListHost::~CProgramListHost")
    // The rows go before the view that hosts them.
    m_list.reset();
    KLOGGED_END
}

bool CProgramListHost::ForwardMouseWheel(WPARAM wParam, LPARAM lParam)
{
    if (!m_list || !m_list->GetHwnd())
        return false;
    ::SendMessageW(m_list->GetHwnd(), WM_MOUSEWHEEL, wParam, lParam);
    return true;
}

bool CProgramListHost::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT&)
{
    // Without a list window the message counts as unhandled.
    return message == WM_MOUSEWHEEL && ForwardMouseWheel(wParam, lParam);
}

int CProgramListHost::SeparatorBottom() const
{
    // GetWindowRect gives screen coordinates; both corners are mapped to the client area.
    RECT separator{};
    ::GetWindowRect(GetItem(IDC_LIST_SEPARATOR), &separator);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&separator), 2);
    return separator.bottom;
}

void CProgramListHost::CreateList(bool showTitles, bool uninstall)
{
    KMETHOD_BEGIN(L"CProgramListHost::CreateList")
    m_list.reset();
    m_list = std::make_unique<CProgramListView>(GetContext(), *this, showTitles, uninstall);
    m_list->SetInstallConfig(m_config);
    m_list->Create(m_hWnd);
    KMETHOD_END
}
