/*
 * Runs a modal wait dialog whose visibility and end are driven by timers. RunModal resets the
 * visibility gate, OnInitDialog fills the controls and starts the animation and timers, and
 * ProcessWindowMessage suppresses showing until the delay timer fires. The dialog ends through
 * Close, the button or Escape, or the time limit, each with its own result code. The wait pictures
 * are shared by all instances under a lock, and each dialog copies the list into its own animation
 * set when that set is still empty.
 */
#include "KWaitDialog.h"
#include "KDialogSkinXmlConfig.h"
#include "KMessageDialog.h"
#include "KMethodGuard.h"
#include <mutex>

namespace
{
const int FrameDuration = 300;
const wchar_t* const AnimationName = L"wait";
// Guards g_waitPictures, which is replaced and copied only while this is held.
std::mutex g_lock;
std::vector<std::shared_ptr<const CKImage>> g_waitPictures;

std::wstring AppNameText()
{
    return CKDialogSkinXmlConfig::UnescapeLineBreaks(KMessageBoxSettings::GetSkinString(L"ids-app-name"));
}
} // namespace

CKWaitDialog::CKWaitDialog() : CKDialog<CKWaitDialog>(IDD_KWAITDIALOG)
{
    m_frame.SetMode(1, 0.25);
}

const CNameMap* CKWaitDialog::GetNameMap() const
{
    static const CNameMap map(L"wait-dialog", {{1, L"button"}, {1028, L"message"}, {1029, L"animation"}});
    return &map;
}

void CKWaitDialog::SetWaitPictures(std::vector<std::shared_ptr<const CKImage>> pictures)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_waitPictures = std::move(pictures);
}

void CKWaitDialog::LoadWaitPictures(const CKDialogSkinXmlConfig& skin)
{
    // The pictures are read into a local list outside the lock and swapped in at the end, so a
    // dialog never copies a half-filled list, and an exception on the way leaves the previous one
    // in place.
    KMETHOD_BEGIN(L"CKWaitDialog::LoadWaitPictures")
    std::vector<std::shared_ptr<const CKImage>> pictures;
    for (int i = 1; i <= 8; ++i)
    {
        auto picture = std::make_shared<CKImage>();
        picture->Load(skin.GetFixedPicturePath(L"anim_wait_" + std::to_wstring(i)));
        picture->Premultiply();
        pictures.push_back(std::move(picture));
    }
    SetWaitPictures(std::move(pictures));
    KMETHOD_END
}

CKWaitDialog::~CKWaitDialog() = default;

// Only -1, the result of Close(false), maps to false; a cancel (2) and the time limit (3) both
// return true. Use RunModal to tell these apart.
bool CKWaitDialog::ShowModal(HWND owner)
{
    KMETHOD_BEGIN(L"CKWaitDialog::ShowModal")
    return RunModal(owner) != -1;
    KMETHOD_END
}

INT_PTR CKWaitDialog::RunModal(HWND owner)
{
    KMETHOD_BEGIN(L"CKWaitDialog::RunModal")
    m_owner = owner;
    // Reset for each run, because the previous run may have left it true and the dialog would then
    // appear without the delay.
    m_mayShow = false;
    return DoModal(owner);
    KMETHOD_END
}

// Without a window there is nothing to end yet, so the request is remembered and OnInitDialog acts
// on it.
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
        // The request is used up here, so that only this opening ends and a later one runs
        // normally. No timer or animation has been started at this point.
        m_closeRequested = false;
        EndDialog(2);
        return FALSE;
    }
    if (HWND frame = GetDlgItem(IDC_KWAIT_ANIMATION))
    {
        if (m_frame.GetHwnd() != frame)
            m_frame.SubclassWindow(frame);
    }
    CKDialogBase::OnInitDialog();
    const std::wstring title = m_title.empty() ? AppNameText() : m_title;
    SetWindowTextW(m_hWnd, title.c_str());
    SetDlgItemTextW(m_hWnd, IDC_KWAIT_MESSAGE, m_message.c_str());
    SetDlgItemTextW(m_hWnd, IDOK, m_buttonText.c_str());
    // Must follow the subclassing above: without a frame window StartAnimation returns before
    // starting anything.
    StartAnimation();
    if (m_owner)
        CentreOn(m_hWnd, m_owner);
    // A hidden dialog never gets the show timer, so m_mayShow stays false and every attempt to
    // show it is suppressed. The time limit below is independent of this and ends hidden dialogs
    // too.
    if (!m_hidden)
        SetTimer(m_hWnd, ShowTimerId, m_showDelay, nullptr);
    if (m_timeLimit)
        SetTimer(m_hWnd, LimitTimerId, m_timeLimit, nullptr);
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
    // Aligns the midpoints: over an owner from 100 to 900, a dialog 300 wide gets its left edge at
    // 500 - 150 = 350.
    SetWindowPos(window, nullptr, (owner.left + owner.right) / 2 - width / 2,
                 (owner.top + owner.bottom) / 2 - height / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CKWaitDialog::StartAnimation()
{
    KMETHOD_BEGIN(L"CKWaitDialog::StartAnimation")
    // The set keeps its animation for later openings.
    CKImageAnimationSet::Animation& frames = m_animation.CreateAnim(AnimationName);
    if (frames.empty())
    {
        // Copies the list of shared pointers, so a later SetWaitPictures does not change a set
        // that is already filled. There must be one duration per picture.
        std::lock_guard<std::mutex> lock(g_lock);
        frames = g_waitPictures;
        m_animation.SetDurations(std::vector<int>(frames.size(), FrameDuration));
    }
    if (!m_frame.GetHwnd())
        return;
    m_frame.SetAnimation(&m_animation, AnimationName);
    if (!frames.empty() && frames[0])
    {
        // The frame takes the first picture's size, centred where the template put it.
        RECT rc{};
        GetWindowRect(m_frame.GetHwnd(), &rc);
        // SetWindowPos expects a child's position in its parent's client coordinates, while
        // GetWindowRect returns screen coordinates.
        MapWindowPoints(HWND_DESKTOP, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
        const int width = frames[0]->GetWidth(), height = frames[0]->GetHeight();
        SetWindowPos(m_frame.GetHwnd(), nullptr, (rc.left + rc.right) / 2 - width / 2,
                     (rc.top + rc.bottom) / 2 - height / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Started last, when SetAnimation has already given the set the frame's window, whose OnTimer
    // does the stepping.
    m_animation.Start(0);
    KMETHOD_END
}

void CKWaitDialog::StopAnimation()
{
    m_animation.Stop();
}

void CKWaitDialog::OnDestroy()
{
    KMETHOD_BEGIN(L"CKWaitDialog::OnDestroy")
    StopAnimation();
    // KillTimer merely fails for a timer that was never set or has already been killed, so no
    // state needs checking.
    KillTimer(m_hWnd, ShowTimerId);
    KillTimer(m_hWnd, LimitTimerId);
    KMETHOD_END
}

bool CKWaitDialog::ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message)
    {
    case WM_WINDOWPOSCHANGING: {
        // Hidden until the delay has passed, whoever asks to show it.
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        // The structure is changed in place and the message left unhandled, so default processing
        // continues with the show flag removed. Moves and size changes go through unaffected.
        if (!m_mayShow && (pos->flags & SWP_SHOWWINDOW))
            pos->flags &= ~SWP_SHOWWINDOW;
        return false;
    }
    case WM_COMMAND:
        // Its one button and Escape are the user's cancel, which the caller must tell apart from
        // the program's close.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
        {
            StopAnimation();
            EndDialog(IDCANCEL);
            result = 0;
            return true;
        }
        return false;
    case WM_TIMER:
        if (wParam == ShowTimerId)
        {
            // Windows timers repeat until killed, and this one is needed once.
            KillTimer(m_hWnd, ShowTimerId);
            // Has to be set before ShowWindow, which itself sends WM_WINDOWPOSCHANGING and would
            // otherwise lose its show flag above.
            m_mayShow = true;
            ShowWindow(m_hWnd, SW_SHOW);
            result = 0;
            return true;
        }
        if (wParam == LimitTimerId)
        {
            KillTimer(m_hWnd, LimitTimerId);
            StopAnimation();
            EndDialog(TimedOut);
            result = 0;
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
