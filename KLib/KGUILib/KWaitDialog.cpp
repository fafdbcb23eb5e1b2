#include "KWaitDialog.h"
#include "KMessageDialog.h"
#include "KMethodGuard.h"

namespace
{
const UINT_PTR AnimationTimerId = 21;
const UINT FrameDuration = 300;

std::wstring AppNameText()
{
    std::wstring text = KMessageBoxSettings::GetSkinString(L"ids-app-name");
    for (size_t pos = text.find(L"\\n"); pos != std::wstring::npos; pos = text.find(L"\\n", pos + 1))
        text.replace(pos, 2, L"\n");
    return text;
}
} // namespace

CKWaitDialog::CKWaitDialog() : CKDialog<CKWaitDialog>(IDD_KWAITDIALOG) {}

CKWaitDialog::~CKWaitDialog() = default;

bool CKWaitDialog::ShowModal(HWND owner)
{
    KMETHOD_BEGIN(L"CKWaitDialog::ShowModal")
    m_owner = owner;
    m_mayShow = false;
    m_frameChanges = 0;
    return DoModal(owner) != -1;
    KMETHOD_END
}

void CKWaitDialog::Close(bool flag)
{
    KMETHOD_BEGIN(L"CKWaitDialog::Close")
    if (m_hWnd)
    {
        StopAnimation();
        EndDialog(flag ? 1 : -1);
    }
    else
        m_closeRequested = true;
    KMETHOD_END
}

BOOL CKWaitDialog::OnInitDialog()
{
    KMETHOD_BEGIN(L"CKWaitDialog::OnInitDialog")
    if (m_closeRequested)
    {
        m_closeRequested = false;
        EndDialog(2);
        return FALSE;
    }
    CKDialogBase::OnInitDialog();
    const std::wstring title = m_title.empty() ? AppNameText() : m_title;
    SetWindowTextW(m_hWnd, title.c_str());
    SetDlgItemTextW(m_hWnd, IDC_KWAIT_MESSAGE, m_message.c_str());
    SetDlgItemTextW(m_hWnd, IDOK, m_buttonText.c_str());
    StartAnimation();
    if (m_owner)
        CentreOn(m_hWnd, m_owner);
    SetTimer(m_hWnd, ShowTimerId, m_showDelay, nullptr);
    return TRUE;
    KMETHOD_END
}

void CKWaitDialog::CentreOn(HWND window, HWND over)
{
    RECT frame{}, owner{};
    GetWindowRect(window, &frame);
    GetWindowRect(over, &owner);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(window, nullptr, (owner.left + owner.right) / 2 - width / 2,
                 (owner.top + owner.bottom) / 2 - height / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CKWaitDialog::StartAnimation()
{
    SetTimer(m_hWnd, AnimationTimerId, FrameDuration, nullptr);
}

void CKWaitDialog::StopAnimation()
{
    if (m_hWnd)
        KillTimer(m_hWnd, AnimationTimerId);
}

void CKWaitDialog::OnDestroy()
{
    KMETHOD_BEGIN(L"CKWaitDialog::OnDestroy")
    StopAnimation();
    KillTimer(m_hWnd, ShowTimerId);
    KMETHOD_END
}

bool CKWaitDialog::ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message)
    {
    case WM_WINDOWPOSCHANGING: {
        // Hidden until the delay has passed, whoever asks to show it.
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!m_mayShow && (pos->flags & SWP_SHOWWINDOW))
            pos->flags &= ~SWP_SHOWWINDOW;
        return false;
    }
    case WM_TIMER:
        if (wParam == ShowTimerId)
        {
            KillTimer(m_hWnd, ShowTimerId);
            m_mayShow = true;
            ShowWindow(m_hWnd, SW_SHOW);
            result = 0;
            return true;
        }
        if (wParam == AnimationTimerId)
        {
            ++m_frameChanges;
            if (HWND frame = GetDlgItem(IDC_KWAIT_ANIMATION))
                InvalidateRect(frame, nullptr, TRUE);
            return true;
        }
        return false;
    case WM_DESTROY:
        OnDestroy();
        return false;
    default:
        return false;
    }
}
