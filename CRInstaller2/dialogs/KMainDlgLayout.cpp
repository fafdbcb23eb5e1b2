// The main dialog's geometry: the drive list, the status line and drive controls, the button row,
// centring, and the writing direction after a language change.
#include "KComboBox.h"
#include "KDialogAppeareaceDef.h"
#include "KWindowServices.h"
#include "KFileUtilities.h"
#include "KGdiHandle.h"
#include "KLanguageCodes.h"
#include "KMainDlg.h"
#include "KMethodGuard.h"
#include "KUILanguage.h"
#include "KInstallSelectView.h"
#include "KInstallingView.h"
#include "KLangSelView.h"
#include "KTextView.h"
#include "KViewBase.h"
#include <cwctype>
#include <algorithm>
#include <vector>
#include <shlobj.h>

namespace
{
// Drawn anew where it lands: the old pixels carried along would be taken from the mirrored place
// when the parent is laid out right to left (a copy of a button in the status line).
void Move(HWND wnd, const RECT& rc)
{
    ::SetWindowPos(wnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

// Measures the text in the window's own font, selected into its DC for the purpose; DT_CALCRECT
// computes the rectangle without drawing. The buffer has one character more than the text for the
// terminator, which the resize removes again.
int TextWidth(HWND wnd)
{
    const int length = ::GetWindowTextLengthW(wnd);
    std::wstring text(size_t(length) + 1, L'\0');
    text.resize(size_t(::GetWindowTextW(wnd, text.data(), length + 1)));
    KWindowDC dc(wnd);
    if (!dc.get())
        return 0;
    KSelectObject font(dc.get(), reinterpret_cast<HGDIOBJ>(::SendMessageW(wnd, WM_GETFONT, 0, 0)));
    RECT rc{0, 0, 0, 0};
    ::DrawTextW(dc.get(), text.c_str(), int(text.size()), &rc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return rc.right - rc.left;
}

// Changes only the given bits and leaves the other extended styles as they are.
void ToggleExStyle(HWND wnd, LONG bits, bool on)
{
    const LONG style = ::GetWindowLongW(wnd, GWL_EXSTYLE);
    ::SetWindowLongW(wnd, GWL_EXSTYLE, on ? style | bits : style & ~bits);
}

// Turns a window and everything below it to the direction. Each child keeps its logical place,
// which the new direction shows on the other side; the status line keeps its own layout and
// aligns its text instead.
void MirrorTree(HWND wnd, bool rightToLeft, HWND keepLayout)
{
    // The places are recorded before the style changes, because afterwards the same coordinates
    // count from the other edge. In a parent 400 wide, a child at 10 to 110 keeps those numbers
    // and appears at 290 to 390 from the left.
    std::vector<std::pair<HWND, RECT>> children;
    for (HWND child = ::GetWindow(wnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        children.emplace_back(child, CKWindowServices::WindowRectInParent(child));
    // Existing children do not take over a parent's changed layout, so the bit is set on each
    // window in turn.
    if (wnd != keepLayout)
        ToggleExStyle(wnd, WS_EX_LAYOUTRTL, rightToLeft);
    ToggleExStyle(wnd, WS_EX_RTLREADING, rightToLeft);
    for (const auto& [child, rc] : children)
    {
        Move(child, rc);
        MirrorTree(child, rightToLeft, keepLayout);
    }
}
} // namespace

void CMainDlg::FillDriveList()
{
    KMETHOD_BEGIN(L"CMainDlg::FillDriveList")
    m_drives.Fill();
    KMETHOD_END
}

void CMainDlg::OnDeferredItemMade(HWND item)
{
    KMETHOD_BEGIN(L"CMainDlg::OnDeferredItemMade")
    if (::GetDlgCtrlID(item) != IdDriveList)
        return;
    auto drives = std::make_unique<CKComboBox>();
    drives->SubclassWindow(item);
    m_ownControls.push_back(std::move(drives));
    // Made after a change of direction: it turns as the controls made with the window did.
    if (m_directionChanged)
        MirrorTree(item, m_rightToLeft, nullptr);
    m_drives.Attach(item);
    KMETHOD_END
}

// Tells the layout code whether it must count from the right itself. For a mirrored window the
// answer is false, since computing from the right there would turn the row around twice.
bool CMainDlg::IsRightToLeft() const
{
    // A mirrored window already turns the left-to-right arithmetic around.
    return m_rightToLeft && !(::GetWindowLongW(m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
}

void CMainDlg::LayoutButtons()
{
    m_buttonBar.Layout(IsRightToLeft());
}

void CMainDlg::LayoutStatusAndDrive()
{
    KMETHOD_BEGIN(L"CMainDlg::LayoutStatusAndDrive")
    HWND status = GetDlgItem(IdStatus);
    HWND label = GetDlgItem(IdDriveLabel);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    RECT statusRect = CKWindowServices::WindowRectInParent(status);
    const bool showDrives =
        m_activeView == WizardView::Selection && m_mode == InstallMode::Install && m_drives.GetCount() >= 2;
    HWND list = showDrives ? MakeDeferredItem(IdDriveList) : GetDlgItem(IdDriveList);
    if (showDrives && list)
    {
        RECT labelRect = CKWindowServices::WindowRectInParent(label);
        const int width = TextWidth(label);
        const RECT listRect = CKWindowServices::WindowRectInParent(list);
        const int listWidth = listRect.right - listRect.left;
        RECT newList{};
        if (IsRightToLeft())
        {
            labelRect.left = labelRect.right - width;
            newList = {labelRect.left - 5 - listWidth, labelRect.top, labelRect.left - 5,
                       labelRect.top + (listRect.bottom - listRect.top)};
        }
        else
        {
            labelRect.right = labelRect.left + width;
            newList = {labelRect.right + 5, labelRect.top, labelRect.right + 5 + listWidth,
                       labelRect.top + (listRect.bottom - listRect.top)};
        }
        Move(label, labelRect);
        Move(list, newList);
        statusRect.top = labelRect.bottom;
        ::ShowWindow(label, SW_SHOWNA);
        ::ShowWindow(list, SW_SHOWNA);
    }
    else
    {
        ::ShowWindow(label, SW_HIDE);
        if (list)
            ::ShowWindow(list, SW_HIDE);
        statusRect.top = m_viewRect.bottom;
    }
    statusRect.bottom = client.bottom;
    Move(status, statusRect);
    ::InvalidateRect(m_hWnd, &statusRect, TRUE);
    KMETHOD_END
}

void CMainDlg::CenterWindow()
{
    KMETHOD_BEGIN(L"CMainDlg::CenterWindow")
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    RECT area{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // Centred over the owner if that can be seen, otherwise in the work area; a minimised owner
    // has no useful place.
    RECT over = area;
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner))
        ::GetWindowRect(owner, &over);
    int left = over.left + ((over.right - over.left) - width) / 2;
    int top = over.top + ((over.bottom - over.top) - height) / 2;
    // Keeps the window inside the work area. For an area from 0 to 1000 and a width of 400, a left
    // of 800 becomes 600. A window wider than the area starts at its left edge, because the outer
    // max wins; the same holds for the top.
    left = std::max(int(area.left), std::min(left, int(area.right) - width));
    top = std::max(int(area.top), std::min(top, int(area.bottom) - height));
    ::SetWindowPos(m_hWnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    KMETHOD_END
}

void CMainDlg::SetTextDirection(bool rightToLeft)
{
    KMETHOD_BEGIN(L"CMainDlg::SetTextDirection")
    m_rightToLeft = rightToLeft;
    m_directionChanged = true;
    HWND status = GetDlgItem(IdStatus);
    MirrorTree(m_hWnd, rightToLeft, status);
    LONG style = ::GetWindowLongW(status, GWL_STYLE) & ~LONG(SS_TYPEMASK);
    ::SetWindowLongW(status, GWL_STYLE, style | (rightToLeft ? SS_RIGHT : SS_LEFT));
    SetRightToLeft(rightToLeft, rightToLeft);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    KMETHOD_END
}

void CMainDlg::ApplyLanguage(const std::wstring& requested)
{
    KMETHOD_BEGIN(L"CMainDlg::ApplyLanguage")
    const std::wstring code = requested.empty() ? LanguageIdToCode(2057) : requested;
    SetUILanguage(code, m_mode, m_viewContext);
    const bool rightToLeft = CViewBase::IsRightToLeftLanguage(code);
    if (rightToLeft != m_rightToLeft)
        SetTextDirection(rightToLeft);
    if (CKDialogAppeareaceDef* app = GetAppearance())
        app->GetSkin().ReloadFonts();
    SetWindowTitle(L"ids-app-name");
    ApplyFonts();
    for (CViewBase* view :
         {static_cast<CViewBase*>(m_langView.get()), static_cast<CViewBase*>(m_textView.get()),
          static_cast<CViewBase*>(m_selectView.get()), static_cast<CViewBase*>(m_installingView.get())})
        if (view && view->GetHwnd())
            view->ReapplySkin();
    m_mainCaption.ApplyLanguage(GetAppearance(), rightToLeft);
    if (GetCaption().GetWindow())
        GetCaption().Refresh();
    LayoutButtons();
    LayoutStatusAndDrive();
    if (GetCaption().GetWindow())
        GetCaption().Paint();
    KMETHOD_END
}
