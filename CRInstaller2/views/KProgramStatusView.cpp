#include "KProgramStatusView.h"
#include "KCustomDrawToolTip.h"
#include "KDialogSkinXmlConfig.h"
#include "KMethodGuard.h"
#include "KProgramConfig.h"
#include "KProgressBar.h"
#include "KStaticTextCtrl.h"
#include "KStatusText.h"
#include <commctrl.h>

CProgramStatusView::CProgramStatusView(Context& context, CKProgramConfig& config, CKInstallStatus& status,
                                       bool uninstall)
    : CProgramViewBase(context, IDD_PROGRAM_STATUS_VIEW,
                       CNameMap(L"program-status-view",
                                {{IDC_ROW_NAME, L"prog-title"}, {IDC_ROW_STATUS, L"inst-status"}})),
      m_program(config), m_status(status), m_uninstall(uninstall)
{
    KLOGGED_BEGIN(L"CProgramStatusView::CProgramStatusView")
    FollowStatus(m_status, true);
    KLOGGED_END
}

CProgramStatusView::~CProgramStatusView()
{
    // Following ends before the members are destroyed, so no status news reaches a view that is
    // going away.
    KLOGGED_BEGIN(L"CProgramStatusView::~CProgramStatusView")
    StopFollowingStatus();
    KLOGGED_END
}

BOOL CProgramStatusView::OnInitDialog()
{
    KMETHOD_BEGIN(L"CProgramStatusView::OnInitDialog")
    m_text = Subclass<CPVStaticTextCtrl>(IDC_ROW_STATUS);
    // The range of 0 to 100 set on the bar matches the percentage OnStatusProgress sends.
    m_progress = Subclass<CKProgressBar>(IDC_PROGRAM_STATUS_PROGRESS);
    ::SendMessageW(GetItem(IDC_PROGRAM_STATUS_PROGRESS), PBM_SETRANGE32, 0, 100);
    CProgramViewBase::OnInitDialog();
    if (const CKDialogSkinXmlConfig* skin = GetSkin())
    {
        // The members keep both pictures alive, since LoadImages gets bare pointers.
        m_fullPicture = LoadIcon(skin->GetFixedPicturePath(L"progress_full"));
        m_emptyPicture = LoadIcon(skin->GetFixedPicturePath(L"progress_empty"));
        m_progress->LoadImages(*skin, m_fullPicture.get(), m_emptyPicture.get());
    }
    // The status may have moved on before the window existed, so its present state is shown at
    // once.
    OnStatusChanged();
    return TRUE;
    KMETHOD_END
}

void CProgramStatusView::Refresh()
{
    KMETHOD_BEGIN(L"CProgramStatusView::Refresh")
    auto icons = GetProgramIcons(m_program);
    m_iconPaths[0] = icons.first;
    m_iconPaths[1] = icons.second;
    ShowIcon(false);
    SetUIStrings();
    KMETHOD_END
}

void CProgramStatusView::SetUIStrings()
{
    KMETHOD_BEGIN(L"CProgramStatusView::SetUIStrings")
    const std::wstring name = GetProgramName();
    // Writing the text only when it differs spares a needless repaint.
    if (GetItemText(IDC_ROW_NAME) != name)
        SetItemText(IDC_ROW_NAME, name);
    // A name wider than its control gets a tooltip with the whole name.
    HWND control = GetItem(IDC_ROW_NAME);
    RECT r{};
    ::GetClientRect(control, &r);
    HDC dc = ::GetDC(control);
    // The name is measured in the control's own font, as the device context may hold another; the
    // old font goes back before the release.
    HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(::SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, name.c_str(), int(name.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    // A name of 180 pixels in a control of 150 gets the tooltip; one that fits exactly does not.
    m_nameTooltip = size.cx > r.right - r.left;
    if (m_nameTooltip)
        if (CKCustomDrawToolTip* tooltip = GetContext().tooltip)
            tooltip->AddTool(control, name, std::wstring());
    KMETHOD_END
}

void CProgramStatusView::ShowFinishedState()
{
    // A one-way step: nothing here sets m_finished back. Repeating it is harmless, as the text's
    // place depends only on its present left edge and width and the row's height.
    KMETHOD_BEGIN(L"CProgramStatusView::ShowFinishedState")
    m_finished = true;
    ::ShowWindow(GetItem(IDC_PROGRAM_STATUS_PROGRESS), SW_HIDE);
    // Left edge and width are kept while the text takes the full height: in a row of 40, a text at
    // 20 to 36 then covers 0 to 40.
    RECT client{}, r{};
    ::GetClientRect(m_hWnd, &client);
    ::GetWindowRect(GetItem(IDC_ROW_STATUS), &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    ::SetWindowPos(GetItem(IDC_ROW_STATUS), nullptr, r.left, 0, r.right - r.left, client.bottom,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    // Over the whole row the text stands in its middle, beside the name.
    if (m_text)
    {
        m_text->SetDrawFlags(DT_VCENTER);
        ::InvalidateRect(GetItem(IDC_ROW_STATUS), nullptr, TRUE);
    }
    KMETHOD_END
}

int CProgramStatusView::GetProgressPos() const
{
    return int(::SendMessageW(GetItem(IDC_PROGRAM_STATUS_PROGRESS), PBM_GETPOS, 0, 0));
}

bool CProgramStatusView::IsProgressShown() const
{
    // Reads the bar's own style bit. IsWindowVisible would also say no when just a parent is
    // hidden.
    return (::GetWindowLongW(GetItem(IDC_PROGRAM_STATUS_PROGRESS), GWL_STYLE) & WS_VISIBLE) != 0;
}

void CProgramStatusView::OnStatusChanged()
{
    KMETHOD_BEGIN(L"CProgramStatusView::OnStatusChanged")
    KStatusText::Show(GetSkin(), m_status, m_uninstall, GetItem(IDC_ROW_STATUS), m_text, m_name,
                      &m_nameColor);
    if (m_status.IsFinishedState(m_uninstall))
        ShowFinishedState();
    else
        OnStatusProgress();
    KMETHOD_END
}

void CProgramStatusView::OnStatusProgress()
{
    // News that arrives after the end must not bring the hidden bar back.
    KMETHOD_BEGIN(L"CProgramStatusView::OnStatusProgress")
    if (m_finished)
        return;
    // GetProgress is scaled by 100 and cut to a whole number, so 0.375 puts the bar at 37.
    HWND bar = GetItem(IDC_PROGRAM_STATUS_PROGRESS);
    if (!IsProgressShown())
        ::ShowWindow(bar, SW_SHOW);
    ::SendMessageW(bar, PBM_SETPOS, WPARAM(int(m_status.GetProgress() * 100.0f)), 0);
    ::InvalidateRect(bar, nullptr, TRUE);
    KMETHOD_END
}
